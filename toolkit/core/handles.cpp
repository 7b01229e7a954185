/*
 * Keeps one process-wide table from handle to either a control pointer or a host pointer. Handles
 * come from a counter that starts at 0x1000 and rises by 4, so each Register call gets a fresh
 * value other than 0. Lookups check the stored kind and give nullptr on a mismatch, and Unregister
 * only erases the entry.
 */
#include "toolkit/core/handles.h"

#include <unordered_map>
#include <variant>

namespace vidmora::toolkit::handles {
namespace {

using Entry = std::variant<Control*, HostWindow*>;

struct Table {
    std::unordered_map<ControlHandle, Entry> entries;
    ControlHandle next = 0x1000;
};

Table& TheTable() {
    static Table table;
    return table;
}

ControlHandle Add(Entry entry) {
    Table& t = TheTable();
    ControlHandle h = t.next;
    t.next += 4;
    t.entries.emplace(h, entry);
    return h;
}

}  // namespace

ControlHandle Register(Control* control) { return Add(control); }
ControlHandle Register(HostWindow* host) { return Add(host); }

void Unregister(ControlHandle handle) { TheTable().entries.erase(handle); }

Control* FindControl(ControlHandle handle) {
    if (handle == 0) return nullptr;
    auto& e = TheTable().entries;
    auto it = e.find(handle);
    if (it == e.end()) return nullptr;
    auto* p = std::get_if<Control*>(&it->second);
    return p ? *p : nullptr;
}

HostWindow* FindHost(ControlHandle handle) {
    if (handle == 0) return nullptr;
    auto& e = TheTable().entries;
    auto it = e.find(handle);
    if (it == e.end()) return nullptr;
    auto* p = std::get_if<HostWindow*>(&it->second);
    return p ? *p : nullptr;
}

}  // namespace vidmora::toolkit::handles
