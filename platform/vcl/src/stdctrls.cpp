// SPDX-License-Identifier: MIT
#include "vcl/stdctrls.h"

#include "vcl/backend.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace vcl {

void TButton::Click() {
    // The form receives the button's ModalResult before the click handler runs, so the handler
    // already sees it; a button with mrNone leaves the form's result as it was.
    if (TForm* form = ParentForm(); form && ModalResult != mrNone) form->ModalResult = ModalResult;
    TControl::Click();
}

void TRadioButton::SetChecked(bool checked) {
    // Setting the state it already has does nothing: no change notice and no click.
    if (checked == checked_) return;
    checked_ = checked;
    // Only the checked button is a tab stop, so tabbing into a group lands on its selection.
    TabStop = checked;
    Changed(TChange::State);
    if (!checked) return;
    // Checking unchecks every other checked radio button with the same parent by writing their
    // fields directly, so they send a change notice but no click; only the newly checked button
    // clicks, and unchecking never clicks.
    if (Parent())
        for (TControl* sibling : Parent()->Controls())
            if (auto* radio = dynamic_cast<TRadioButton*>(sibling); radio && radio != this && radio->checked_) {
                radio->checked_ = false;
                radio->TabStop = false;
                radio->Changed(TChange::State);
            }
    TControl::Click();
}

void TCheckBox::SetChecked(bool checked) {
    if (checked == checked_) return;
    checked_ = checked;
    Changed(TChange::State);
    TControl::Click();
}

namespace {
// Any index outside 0..count-1 becomes -1, meaning no selection: with 3 items, 5 and -2 both give
// -1.
int ValidIndex(int index, std::size_t count) {
    return index >= 0 && static_cast<std::size_t>(index) < count ? index : -1;
}
}  // namespace

void TRadioGroup::SetItemIndex(int index) {
    // An out-of-range index clears the selection rather than being refused; clearing a selection
    // that is already clear fires nothing.
    index = ValidIndex(index, Items.size());
    if (index == itemIndex_) return;
    itemIndex_ = index;
    Changed(TChange::State);
    TControl::Click();
}

// Setting the index here sends a change notice but neither clicks nor fires OnChange; only Pick
// reports a choice.
void TComboBox::SetItemIndex(int index) {
    index = ValidIndex(index, Items.size());
    if (index == itemIndex_) return;
    itemIndex_ = index;
    Changed(TChange::State);
}

// A user's choice: out-of-range indices are ignored rather than clearing, and OnChange fires even
// when the same item is picked again.
void TComboBox::Pick(int index) {
    if (ValidIndex(index, Items.size()) < 0) return;
    SetItemIndex(index);
    if (OnChange) OnChange(this);
}

AnsiString TComboBox::Text() const { return itemIndex_ < 0 ? AnsiString() : Items[static_cast<std::size_t>(itemIndex_)]; }

// OnChange fires only when the text really differs from the current one.
void TEdit::SetText(const AnsiString& text) {
    if (text == Text()) return;
    SetCaption(text);
    if (OnChange) OnChange(this);
}

// A minimum above the maximum pulls the maximum up with it: on 0..10, SetMin(15) gives 15..15, and
// the position is then clamped into the new range, which may fire OnChange.
void TScrollBar::SetMin(int value) {
    min_ = value;
    max_ = std::max(max_, value);
    Changed(TChange::State);
    Settle(position_);
}

// Mirrors SetMin: on 0..10, SetMax(-5) gives -5..-5 and moves the position to -5.
void TScrollBar::SetMax(int value) {
    max_ = value;
    min_ = std::min(min_, value);
    Changed(TChange::State);
    Settle(position_);
}

void TScrollBar::SetPosition(int value) { Settle(value); }

// Every position change passes through here: the value is clamped, so 12 on 0..10 becomes 10, and
// only a real change notifies and fires OnChange.
void TScrollBar::Settle(int position) {
    position = std::clamp(position, min_, max_);
    if (position == position_) return;
    position_ = position;
    Changed(TChange::State);
    if (OnChange) OnChange(this);
}

// A destroyed sheet leaves its page control's list; if it was the active page, the first remaining
// page takes over.
TTabSheet::~TTabSheet() {
    if (pageControl_) pageControl_->RemovePage(this);
}

// Leaves the old control before reparenting and joining the new one; null only detaches.
void TTabSheet::SetPageControl(TPageControl* pageControl) {
    if (pageControl == pageControl_) return;
    if (pageControl_) pageControl_->RemovePage(this);
    SetParent(pageControl);
    pageControl_ = pageControl;
    if (pageControl) pageControl->AddPage(this);
}

// The first page added becomes active; later pages stay hidden until chosen.
void TPageControl::AddPage(TTabSheet* page) {
    pages_.push_back(page);
    if (!active_)
        SetActivePage(page);
    else
        page->SetVisible(false);
}

// active_ is cleared first, so removing the last page leaves no active page; otherwise the first
// remaining page becomes active.
void TPageControl::RemovePage(TTabSheet* page) {
    std::erase(pages_, page);
    if (active_ != page) return;
    active_ = nullptr;
    if (!pages_.empty()) SetActivePage(pages_.front());
}

void TPageControl::SetActivePage(TTabSheet* page) {
    // Pages not in the list are ignored; exactly one page, the active one, stays visible.
    if (page == active_ || std::find(pages_.begin(), pages_.end(), page) == pages_.end()) return;
    active_ = page;
    for (TTabSheet* each : pages_) each->SetVisible(each == page);
    Changed(TChange::State);
}

namespace {

bool IsFolder(const AnsiString& path) {
    struct stat info{};
    // stat follows symbolic links, so a link to a folder counts as a folder.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Trailing slashes go, but a lone "/" stays: "/home//" gives "/home".
AnsiString WithoutTrailingSlash(AnsiString path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

AnsiString CurrentDirectory() {
    char buffer[4096];
    // "/" stands in when the working directory cannot be read or does not fit the buffer.
    return getcwd(buffer, sizeof buffer) ? AnsiString(buffer) : AnsiString("/");
}

// Mount points of block devices, and the root.
std::vector<AnsiString> MountPoints() {
    // The root is always listed; of each mounts line only the device and the mount point are read,
    // only /dev/ devices whose point is a folder count, and sorting then dropping repeats removes
    // a point mounted twice.
    std::vector<AnsiString> points{"/"};
    std::ifstream mounts("/proc/self/mounts");
    AnsiString line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        AnsiString device, point;
        fields >> device >> point;
        if (device.rfind("/dev/", 0) == 0 && IsFolder(point)) points.push_back(point);
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

}  // namespace

TDriveComboBox::TDriveComboBox(TComponent* AOwner) : TWinControl(AOwner), Items(MountPoints()) {
    TabStop = true;
    // The drive of the current directory: the longest mount point above it.
    AnsiString here = CurrentDirectory() + "/";
    std::size_t best = 0;
    for (std::size_t i = 0; i < Items.size(); ++i) {
        AnsiString point = Items[i] == "/" ? "/" : Items[i] + "/";
        // Both sides get a trailing slash so "/home" does not match "/homework"; for "/home/u/"
        // with "/" and "/home", "/home/" matches later and longer, so index 1 wins, and "/", which
        // sorts first and matches everything, is the fallback.
        if (here.rfind(point, 0) == 0 && point.size() >= Items[best].size()) best = i;
    }
    itemIndex_ = static_cast<int>(best);
}

// Out-of-range indices are ignored; a valid pick also moves the linked directory list, when one is
// set.
void TDriveComboBox::Pick(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= Items.size()) return;
    itemIndex_ = index;
    Changed(TChange::State);
    if (DirList) DirList->SetDirectory(Items[static_cast<std::size_t>(index)]);
}

TDirectoryListBox::TDirectoryListBox(TComponent* AOwner) : TWinControl(AOwner) {
    TabStop = true;
    SetDirectory(CurrentDirectory());
}

void TDirectoryListBox::SetDirectory(const AnsiString& directory) {
    AnsiString path = WithoutTrailingSlash(directory);
    // The path is normalised before comparing, so "/tmp/" and "/tmp" are one directory; a path
    // that is not a folder leaves the listing unchanged.
    if (path == directory_ || !IsFolder(path)) return;
    directory_ = path;
    Fill();
    Changed(TChange::Items);
}

void TDirectoryListBox::Fill() {
    items_.clear();
    // For "/home/u/docs" the loop adds "/home" and "/home/u"; "/" is then put in front and the
    // directory appended, giving the chain from the root down, while "/" alone lists just "/".
    for (std::size_t slash = directory_.find('/', 1); slash != AnsiString::npos; slash = directory_.find('/', slash + 1))
        items_.push_back(directory_.substr(0, slash));
    items_.insert(items_.begin(), "/");
    if (directory_ != "/") items_.push_back(directory_);
    std::vector<AnsiString> subfolders;
    if (DIR* dir = opendir(directory_.c_str())) {
        while (dirent* entry = readdir(dir)) {
            AnsiString name = entry->d_name;
            AnsiString path = (directory_ == "/" ? "/" : directory_ + "/") + name;
            // Names starting with a dot are skipped, which drops ".", ".." and hidden folders;
            // links to folders are kept.
            if (name[0] != '.' && IsFolder(path)) subfolders.push_back(path);
        }
        closedir(dir);
    }
    std::sort(subfolders.begin(), subfolders.end());
    items_.insert(items_.end(), subfolders.begin(), subfolders.end());
    // The list was rebuilt, so any earlier selection no longer applies.
    ItemIndex = -1;
}

void TDirectoryListBox::OpenItem(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) return;
    SetDirectory(items_[static_cast<std::size_t>(index)]);
}

}  // namespace vcl
