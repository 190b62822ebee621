/*
 * Rewrites the GDI entries in one module's import table so that its calls land in counting
 * wrappers, which forward to the real functions and record the outcome. Handles that were really
 * created enter a shared set and leave it when a deletion succeeds, so the set's size is the
 * current balance. A single mutex guards the set and the context counter, since calls may come
 * from several threads. Start the census before the module creates what is to be counted, and once
 * per loaded module: a second pass would save a wrapper as the original, and that wrapper would
 * then call itself.
 */
#include "tests/windows/gdi_census.h"

#include <cstring>
#include <mutex>
#include <set>

namespace {

std::mutex censusLock;
std::set<void*> live;
// Only ever grows: deleting a context shrinks the live set but leaves this total alone.
size_t memoryContexts = 0;

void created(void* handle) {
    // A failed creation returns null, which must not count as an object.
    if (!handle) return;
    std::lock_guard<std::mutex> guard(censusLock);
    live.insert(handle);
}

void deleted(void* handle) {
    std::lock_guard<std::mutex> guard(censusLock);
    // Erasing a handle that was never recorded, such as one made before the census began, does
    // nothing.
    live.erase(handle);
}

// Each pointer stays null until patch() fills it from the import slot.
decltype(&CreatePen) realCreatePen;
decltype(&CreateSolidBrush) realCreateSolidBrush;
decltype(&CreateFontA) realCreateFontA;
decltype(&CreateCompatibleDC) realCreateCompatibleDC;
decltype(&CreateCompatibleBitmap) realCreateCompatibleBitmap;
decltype(&DeleteObject) realDeleteObject;
decltype(&DeleteDC) realDeleteDC;

HPEN WINAPI countedCreatePen(int style, int width, COLORREF colour) {
    HPEN pen = realCreatePen(style, width, colour);
    created(pen);
    return pen;
}
HBRUSH WINAPI countedCreateSolidBrush(COLORREF colour) {
    HBRUSH brush = realCreateSolidBrush(colour);
    created(brush);
    return brush;
}
HFONT WINAPI countedCreateFontA(int h, int w, int e, int o, int weight, DWORD i, DWORD u, DWORD s,
                                DWORD cs, DWORD op, DWORD cp, DWORD q, DWORD pf, LPCSTR face) {
    HFONT font = realCreateFontA(h, w, e, o, weight, i, u, s, cs, op, cp, q, pf, face);
    created(font);
    return font;
}
HDC WINAPI countedCreateCompatibleDC(HDC dc) {
    HDC memory = realCreateCompatibleDC(dc);
    created(memory);
    // created() has released the lock by now; the mutex is not recursive, so holding it across
    // that call would deadlock.
    if (memory) {
        std::lock_guard<std::mutex> guard(censusLock);
        ++memoryContexts;
    }
    return memory;
}
HBITMAP WINAPI countedCreateCompatibleBitmap(HDC dc, int w, int h) {
    HBITMAP bitmap = realCreateCompatibleBitmap(dc, w, h);
    created(bitmap);
    return bitmap;
}
BOOL WINAPI countedDeleteObject(HGDIOBJ object) {
    BOOL ok = realDeleteObject(object);
    // A refused deletion leaves the object counted as live.
    if (ok) deleted(object);
    return ok;
}
BOOL WINAPI countedDeleteDC(HDC dc) {
    BOOL ok = realDeleteDC(dc);
    if (ok) deleted(dc);
    return ok;
}

struct Hook {
    const char* name;
    void* replacement;
    void** original;
};

// Finds the import by name and swaps its address; false means nothing was changed.
bool patch(HMODULE module, const Hook& hook) {
    auto* base = reinterpret_cast<BYTE*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress) return false;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name;
         ++d) {
        if (_stricmp(reinterpret_cast<char*>(base + d->Name), "gdi32.dll") != 0) continue;
        // Two parallel arrays: the loader overwrites the slots with addresses, so names must be
        // read from the original thunks, at the same index.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // An import by ordinal holds a number here, not the offset of a name.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<char*>(byName->Name), hook.name) != 0) continue;
            DWORD old;
            // The import table may be read-only once loaded, so the slot is made writable for the
            // swap.
            VirtualProtect(&slots->u1.Function, sizeof(void*), PAGE_READWRITE, &old);
            *hook.original = reinterpret_cast<void*>(slots->u1.Function);
            // The original is saved first, because a wrapper can be called as soon as this store
            // lands.
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(hook.replacement);
            VirtualProtect(&slots->u1.Function, sizeof(void*), old, &old);
            return true;
        }
    }
    return false;
}

}  // namespace

bool startGdiCensus(HMODULE module) {
    const Hook hooks[] = {
        {"CreatePen", reinterpret_cast<void*>(countedCreatePen),
         reinterpret_cast<void**>(&realCreatePen)},
        {"CreateSolidBrush", reinterpret_cast<void*>(countedCreateSolidBrush),
         reinterpret_cast<void**>(&realCreateSolidBrush)},
        {"CreateFontA", reinterpret_cast<void*>(countedCreateFontA),
         reinterpret_cast<void**>(&realCreateFontA)},
        {"CreateCompatibleDC", reinterpret_cast<void*>(countedCreateCompatibleDC),
         reinterpret_cast<void**>(&realCreateCompatibleDC)},
        {"CreateCompatibleBitmap", reinterpret_cast<void*>(countedCreateCompatibleBitmap),
         reinterpret_cast<void**>(&realCreateCompatibleBitmap)},
        {"DeleteObject", reinterpret_cast<void*>(countedDeleteObject),
         reinterpret_cast<void**>(&realDeleteObject)},
        {"DeleteDC", reinterpret_cast<void*>(countedDeleteDC),
         reinterpret_cast<void**>(&realDeleteDC)},
    };
    bool all = true;
    // patch() stands left of && so that it runs for every hook: if CreateFontA is not found,
    // DeleteObject is still patched, and the answer is false.
    for (const Hook& hook : hooks) all = patch(module, hook) && all;
    return all;
}

size_t liveGdiObjects() {
    std::lock_guard<std::mutex> guard(censusLock);
    return live.size();
}

size_t memoryContextsMade() {
    std::lock_guard<std::mutex> guard(censusLock);
    return memoryContexts;
}
