// SPDX-License-Identifier: MIT
#include "vcl/backend.h"

#include "vcl/forms.h"
#include "vcl/headless.h"

namespace vcl {
namespace {
// The backend that CurrentBackend returns; it stays null until SetBackend runs, either directly or
// on the first CurrentBackend call.
Backend* current = nullptr;
}  // namespace

// Installs `backend`, or the shared headless backend when it is null, so `current` is never null
// afterwards. The win layer is given the same backend, and the replaced one, which may be null, is
// returned so a caller can restore it.
Backend* SetBackend(Backend* backend) {
    Backend* previous = current;
    current = backend ? backend : &Headless();
    win::SetBackend(current);
    return previous;
}

Backend& CurrentBackend() {
    if (!current) SetBackend(nullptr);
    return *current;
}

// One headless backend for the whole process, built on the first call.
HeadlessBackend& Headless() {
    static HeadlessBackend backend;
    return backend;
}

// Each Then* call appends one step to the script, and steps are consumed from the front in order.
// An Action step runs as a user action, so whatever it throws is shown rather than propagated.
void HeadlessBackend::Then(std::function<void()> action) { script_.push_back({Step::Action, std::move(action), {}, IDOK}); }

void HeadlessBackend::ThenChoose(const std::string& caption) { script_.push_back({Step::Menu, {}, caption, IDOK}); }

void HeadlessBackend::ThenDismissMenu() { script_.push_back({Step::Menu, {}, {}, IDOK}); }

void HeadlessBackend::ThenAnswer(int button) { script_.push_back({Step::Answer, {}, {}, button}); }

// Takes the next script step whenever the application waits for input. It returns false once the
// script is empty, which ends Run's loop. A Menu or Answer step reaching this point found no popup
// or message box to consume it, so it is recorded in ScriptErrors instead.
bool HeadlessBackend::WaitForInput() {
    if (script_.empty()) return false;
    Step step = std::move(script_.front());
    script_.pop_front();
    if (step.kind == Step::Action)
        Application->DispatchUserAction(step.action);
    else
        ScriptErrors.push_back(step.kind == Step::Menu ? "no menu to choose \"" + step.caption + "\" from"
                                                       : "no message box to answer");
    return true;
}

namespace {

// Caption as it is recorded in Popups: "* " marks a checked item and "(-) " a disabled one, so a
// checked, disabled "Save" gives "* (-) Save".
std::string ShownCaption(const TMenuItem& item) {
    return (item.Checked ? "* " : "") + std::string(item.Enabled ? "" : "(-) ") + item.Caption;
}

// The item with this caption that can be clicked, in `items` or their submenus.
TMenuItem* FindMenuItem(const std::vector<TMenuItem*>& items, const std::string& caption) {
    // Leaf items at this level are tried first, so a direct match wins over one inside a submenu.
    // Disabled leaves are returned too, so that the caller can report them as disabled.
    for (TMenuItem* item : items)
        if (item->Visible && item->Caption == caption && !item->IsSeparator() && item->Items.empty()) return item;
    // Only visible, enabled submenus are searched.
    for (TMenuItem* item : items)
        if (TMenuItem* found = item->Visible && item->Enabled ? FindMenuItem(item->Items, caption) : nullptr)
            return found;
    return nullptr;
}

}  // namespace

TMenuItem* HeadlessBackend::TrackPopup(TPopupMenu& menu, int x, int y) {
    // Records the popup: its visible top-level captions, and for each visible item that has
    // subitems, the shown captions of its visible subitems.
    Popup shown{&menu, x, y, {}, {}};
    for (TMenuItem* item : menu.Items) {
        if (!item->Visible) continue;
        shown.captions.push_back(item->Caption);
        if (item->Items.empty()) continue;
        std::vector<std::string> captions;
        for (TMenuItem* sub : item->Items)
            if (sub->Visible) captions.push_back(ShownCaption(*sub));
        shown.submenus.emplace_back(item->Caption, std::move(captions));
    }
    Popups.push_back(shown);
    // Only a Menu step at the front answers a popup; otherwise nothing is chosen and the script is
    // left untouched.
    if (script_.empty() || script_.front().kind != Step::Menu) return nullptr;
    std::string caption = script_.front().caption;
    script_.pop_front();
    // An empty caption is a ThenDismissMenu step, which closes the menu without a choice.
    if (caption.empty()) return nullptr;
    TMenuItem* item = FindMenuItem(menu.Items, caption);
    if (item && item->Enabled) return item;
    ScriptErrors.push_back(item ? "menu item \"" + caption + "\" is disabled" : "no menu item \"" + caption + "\"");
    return nullptr;
}

int HeadlessBackend::ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    Boxes.push_back({owner, text, caption, type});
    // A box without an Answer step at the front gets IDOK, and the script is left as it is.
    if (script_.empty() || script_.front().kind != Step::Answer) return IDOK;
    int answer = script_.front().answer;
    script_.pop_front();
    return answer;
}

}  // namespace vcl
