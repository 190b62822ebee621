#include "tools/render/shown_value.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace render {

namespace {

std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// "[Hz]" -> "Hz"; labels without brackets are used as they are.
std::string unitOf(const std::string& label) {
    std::string u = trim(label);
    if (u.size() >= 2 && u.front() == '[' && u.back() == ']') u = u.substr(1, u.size() - 2);
    return trim(u);
}

// A number and what follows it; false when the text does not start with one.
bool leadingNumber(const std::string& text, double& number, std::string& rest) {
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    number = std::strtod(start, &end);
    if (end == start || errno != 0 || !std::isfinite(number)) return false;
    rest = trim(std::string(end));
    return true;
}

// The display for host value x, computed after the change: whatever the
// plug-in's one-entry cache holds, the text question that follows a value
// question for the same parameter is answered afresh.
std::string displayAt(const host::Plugin& plugin, int index, float x) {
    plugin.setParameter(index, x);
    plugin.getParameter(index);
    return trim(plugin.parameterDisplay(index));
}

int decimalsOf(const std::string& display) {
    size_t dot = display.find('.');
    return dot == std::string::npos ? 0 : static_cast<int>(display.size() - dot - 1);
}

bool showsNumber(const std::string& display, double& number) {
    std::string rest;
    return leadingNumber(display, number, rest) && rest.empty();
}

}  // namespace

ShownParse classifyValue(const std::string& text, const std::string& label, float& hostValue,
                         std::string& error) {
    const std::string t = trim(text);
    if (t.empty()) {
        error = "the parameter value is empty";
        return ShownParse::invalid;
    }
    double number = 0.0;
    std::string rest;
    if (!leadingNumber(t, number, rest)) return ShownParse::shown;  // an option name
    const std::string unit = unitOf(label);
    if (rest.empty()) {
        if (number >= 0.0 && number <= 1.0) {
            hostValue = static_cast<float>(number);
            return ShownParse::hostValue;
        }
        return ShownParse::shown;
    }
    if (unit.empty()) return ShownParse::shown;  // "3rd" may name an option
    if (lower(rest) != lower(unit)) {
        error = "\"" + t + "\": this parameter is shown in " + unit + ", not in " + rest;
        return ShownParse::invalid;
    }
    return ShownParse::shown;
}

bool findShownValue(const host::Plugin& plugin, int index, const std::string& text,
                    ShownValue& out, std::string& error) {
    const std::string unit = unitOf(plugin.parameterLabel(index));
    const std::string low = displayAt(plugin, index, 0.0f);
    const std::string high = displayAt(plugin, index, 1.0f);
    const std::string suffix = unit.empty() ? "" : " " + unit;
    double lowNumber = 0.0, highNumber = 0.0;
    const bool numeric = showsNumber(low, lowNumber) && showsNumber(high, highNumber);

    if (!numeric) {
        // Option names: the plug-in's three settings sit at 0, 0.5 and 1.
        std::string names;
        for (float x : {0.0f, 0.5f, 1.0f}) {
            std::string shown = displayAt(plugin, index, x);
            if (lower(shown) == lower(trim(text))) {
                out = ShownValue{x, shown};
                return true;
            }
            names += (names.empty() ? "" : ", ") + shown;
        }
        error = "\"" + trim(text) + "\" is not one of this parameter's settings: " + names;
        return false;
    }

    double wanted = 0.0;
    std::string rest;
    if (!leadingNumber(trim(text), wanted, rest)) {
        error = "\"" + trim(text) + "\" is not a number; the parameter shows " + low + " to " +
                high + suffix;
        return false;
    }
    if (!rest.empty() && lower(rest) != lower(unit)) {
        error = "\"" + trim(text) + "\": this parameter is shown " +
                (unit.empty() ? std::string("without a unit; give the number alone")
                              : "in " + unit + ", not in " + rest);
        return false;
    }
    // The display's own precision: 130.4 % on a whole-number display is 130 %.
    const double step = std::pow(10.0, -decimalsOf(high));
    wanted = std::round(wanted / step) * step;
    const double lowest = std::min(lowNumber, highNumber), highest = std::max(lowNumber, highNumber);
    if (wanted < lowest - step / 2 || wanted > highest + step / 2) {
        error = "\"" + trim(text) + "\" is outside what the parameter shows: " + low + " to " +
                high + suffix;
        return false;
    }
    auto shows = [&](float x, std::string& shown) {
        double n = 0.0;
        shown = displayAt(plugin, index, x);
        return showsNumber(shown, n) && std::fabs(n - wanted) < step / 2;
    };
    // First the proportional and the linear readings of the range (a drawbar
    // at 4 is 0.5, the volume at 130 % is 130/300), then the smallest value
    // that shows it: every display grows with the value.
    std::vector<double> guesses;
    if (highNumber != 0.0) guesses.push_back(wanted / highNumber);
    if (highNumber != lowNumber) guesses.push_back((wanted - lowNumber) / (highNumber - lowNumber));
    std::string shown;
    for (double g : guesses) {
        if (!(g >= 0.0 && g <= 1.0)) continue;
        if (shows(static_cast<float>(g), shown)) {
            out = ShownValue{static_cast<float>(g), shown + suffix};
            return true;
        }
    }
    float a = 0.0f, b = 1.0f;  // display(a) below wanted, display(b) at or above
    double n = 0.0;
    if (showsNumber(displayAt(plugin, index, 0.0f), n) && n >= wanted - step / 2) b = 0.0f;
    for (int i = 0; i < 40 && b > a; ++i) {
        float mid = a + (b - a) / 2;
        if (mid <= a || mid >= b) break;
        if (showsNumber(displayAt(plugin, index, mid), n) && n >= wanted - step / 2)
            b = mid;
        else
            a = mid;
    }
    if (shows(b, shown)) {
        out = ShownValue{b, shown + suffix};
        return true;
    }
    error = "\"" + trim(text) + "\" is not a value this parameter shows (nearest: " + shown +
            suffix + ")";
    return false;
}

std::string shownText(const host::Plugin& plugin, int index, float value) {
    const std::string unit = unitOf(plugin.parameterLabel(index));
    return displayAt(plugin, index, value) + (unit.empty() ? "" : " " + unit);
}

}  // namespace render
