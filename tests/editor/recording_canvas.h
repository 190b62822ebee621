// A Canvas that records what is drawn and keeps GDI's object rules: three
// stock objects start selected, selectObject answers the displaced object,
// and deleting a selected or stock object is counted as a fault.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "editor/canvas.h"

// TextOut covers both plain and condensed text, and Copy is the one entry that drawingCount()
// leaves out.
enum class Op { Rectangle, Ellipse, Arc, MoveTo, LineTo, TextOut, Copy };
enum class ObjectSort { Pen, Brush, Font };

// One call together with the pen, brush, font and text colour in force at that moment. These are
// copied as values, so selecting or deleting objects later does not alter what was recorded.
struct Drawn {
    Op op;
    // The call's arguments in order, with the rest zero; an arc fills all eight.
    int32_t a[8];
    uint32_t penColour;
    int32_t penWidth;
    uint32_t brushColour;
    uint32_t textColour;
    int32_t fontHeight;
    std::string text;
};

class RecordingCanvas : public Canvas {
public:
    // With one object of each sort selected from the start, the first selectObject has something
    // to hand back and record() finds a pen, brush and font even before the painting code selects
    // its own.
    RecordingCanvas() {
        selected_[ObjectSort::Pen] = make(ObjectSort::Pen, 1, 0, true);
        selected_[ObjectSort::Brush] = make(ObjectSort::Brush, 0, 0xffffff, true);
        selected_[ObjectSort::Font] = make(ObjectSort::Font, 12, 0, true);
    }

    CanvasObject createSolidPen(int32_t width, uint32_t colour) override {
        return make(ObjectSort::Pen, width, colour, false);
    }
    CanvasObject createSolidBrush(uint32_t colour) override {
        return make(ObjectSort::Brush, 0, colour, false);
    }
    CanvasObject createFont(const FontRequest& font) override {
        // The whole request is kept for the tests, because the object itself remembers only the
        // height.
        fonts.push_back(font);
        return make(ObjectSort::Font, font.height, 0, false);
    }
    CanvasObject selectObject(CanvasObject object) override {
        auto it = objects_.find(object);
        // An unknown or deleted handle leaves the selection as it was. Null counts as unknown,
        // since handles are numbered from 1.
        if (it == objects_.end() || it->second.deleted) {
            ++faults;
            return nullptr;
        }
        // The object's own sort picks the slot, so selecting a pen displaces only the pen.
        CanvasObject displaced = selected_[it->second.sort];
        selected_[it->second.sort] = object;
        return displaced;
    }
    void deleteObject(CanvasObject object) override {
        auto it = objects_.find(object);
        if (it == objects_.end() || it->second.deleted || it->second.stock) {
            ++faults;
            return;
        }
        for (auto& [sort, current] : selected_)
            if (current == object) ++faults;  // GDI refuses to delete a selected object
        // The entry is marked and not erased, so a second delete of the same handle is recognised
        // as a fault and lookups of it still succeed.
        it->second.deleted = true;
    }
    void setBackgroundTransparent() override { transparent = true; }
    void setTextColour(uint32_t colour) override { textColour_ = colour; }

    void rectangle(int32_t l, int32_t t, int32_t r, int32_t b) override {
        record(Op::Rectangle, {l, t, r, b});
    }
    void ellipse(int32_t l, int32_t t, int32_t r, int32_t b) override {
        record(Op::Ellipse, {l, t, r, b});
    }
    void arc(int32_t l, int32_t t, int32_t r, int32_t b, int32_t x1, int32_t y1, int32_t x2,
             int32_t y2) override {
        record(Op::Arc, {l, t, r, b, x1, y1, x2, y2});
    }
    void moveTo(int32_t x, int32_t y) override { record(Op::MoveTo, {x, y}); }
    void lineTo(int32_t x, int32_t y) override { record(Op::LineTo, {x, y}); }
    // A fixed-pitch stand-in: 6 pixels per character, as tall as the font.
    TextSize textExtent(const char*, int32_t length) override {
        // Five characters measure 30 wide, whatever the font, which lets a test work out text
        // positions by hand.
        return TextSize{6 * length, fontHeight()};
    }
    // a[2] is 0 for plain text, else the width a condensed text was fitted to.
    TextInk textInk(const char*, int32_t length) override { return TextInk{0, 6 * length}; }
    void textOut(int32_t x, int32_t y, const char* text, int32_t length) override {
        record(Op::TextOut, {x, y, 0}, std::string(text, static_cast<size_t>(length)));
    }
    void textOutCondensed(int32_t x, int32_t y, const char* text, int32_t length,
                          int32_t width) override {
        record(Op::TextOut, {x, y, width}, std::string(text, static_cast<size_t>(length)));
    }
    void copyToWindow(int32_t width, int32_t height) override {
        record(Op::Copy, {width, height});
    }

    // Objects created by the painting code and not deleted.
    int liveCreated() const {
        int n = 0;
        for (const auto& [handle, o] : objects_)
            if (!o.stock && !o.deleted) ++n;
        return n;
    }
    // Counts deleted objects too, over the canvas's whole life, so comparing it before and after a
    // paint tells how many that paint made.
    int created() const {
        int n = 0;
        for (const auto& [handle, o] : objects_)
            if (!o.stock) ++n;
        return n;
    }
    // True once the displaced stock objects have all been selected back.
    bool stockSelected() const {
        for (const auto& [sort, current] : selected_)
            if (!objects_.at(current).stock) return false;
        return true;
    }
    std::vector<Drawn> of(Op op) const {
        std::vector<Drawn> out;
        for (const Drawn& d : drawn)
            if (d.op == op) out.push_back(d);
        return out;
    }
    size_t drawingCount() const { return drawn.size() - of(Op::Copy).size(); }
    // Objects, selection, faults and the transparent flag survive, so a second paint can be
    // examined alone while leaks from the first still show.
    void clear() {
        drawn.clear();
        fonts.clear();
    }

    std::vector<Drawn> drawn;
    std::vector<FontRequest> fonts;
    int faults = 0;
    bool transparent = false;

private:
    struct Object {
        ObjectSort sort;
        int32_t size;  // pen width or font height
        uint32_t colour;
        bool stock;
        bool deleted;
    };

    CanvasObject make(ObjectSort sort, int32_t size, uint32_t colour, bool stock) {
        // A handle is only a running number in pointer form: it must not be dereferenced, and it
        // is not used again after a delete.
        CanvasObject handle = reinterpret_cast<CanvasObject>(static_cast<uintptr_t>(++next_));
        objects_[handle] = Object{sort, size, colour, stock, false};
        return handle;
    }
    const Object& current(ObjectSort sort) const { return objects_.at(selected_.at(sort)); }
    int32_t fontHeight() const { return current(ObjectSort::Font).size; }
    // Takes at most eight arguments, the size of the array they are copied into without a check.
    void record(Op op, std::initializer_list<int32_t> args, std::string text = {}) {
        Drawn d{};
        d.op = op;
        int i = 0;
        for (int32_t v : args) d.a[i++] = v;
        d.penColour = current(ObjectSort::Pen).colour;
        d.penWidth = current(ObjectSort::Pen).size;
        d.brushColour = current(ObjectSort::Brush).colour;
        d.textColour = textColour_;
        d.fontHeight = fontHeight();
        d.text = std::move(text);
        drawn.push_back(std::move(d));
    }

    std::map<CanvasObject, Object> objects_;
    // Must hold an entry for each sort, because current() looks them up with at(), which throws on
    // a missing key.
    std::map<ObjectSort, CanvasObject> selected_;
    uintptr_t next_ = 0;
    uint32_t textColour_ = 0;
};
