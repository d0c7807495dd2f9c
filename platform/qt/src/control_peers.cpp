// SPDX-License-Identifier: MIT
#include "control_peers.h"

#include "screen_backend.h"
#include "vcl/input.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <limits>

namespace vcl::qt {

namespace {

// A peer that knows the kinds of its control and of its widget.
template <class Model, class View>
class KindPeer : public Peer {
public:
    // Hands the widget to Peer and keeps the same pointer typed as View, so subclasses can reach
    // the concrete widget's API without casts.
    KindPeer(ScreenBackend& screen, Model& model, View* view) : Peer(screen, model, view), view_(view) {}

protected:
    // Only while the control is there: Act and Mirror check that first.
    Model& model() const { return static_cast<Model&>(*Control()); }
    View* view() const { return view_; }

private:
    View* view_;
};

// The check state belongs to the model: Qt does not change it on a click.
// The whole control takes the click, not only its box and text.
class ModelCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override {}
    // Any point in the widget counts as a hit, so a click anywhere on the control emits clicked.
    bool hitButton(const QPoint& at) const override { return rect().contains(at); }
};

class ModelRadioButton : public QRadioButton {
public:
    // Auto-exclusivity is turned off so that Qt does not uncheck sibling buttons under the same
    // parent. Together with the empty nextCheckState, the checked state changes only through
    // setChecked.
    explicit ModelRadioButton(QWidget* parent) : QRadioButton(parent) { setAutoExclusive(false); }

protected:
    void nextCheckState() override {}
    bool hitButton(const QPoint& at) const override { return rect().contains(at); }
};

class PlainPeer : public Peer {
public:
    PlainPeer(ScreenBackend& screen, TControl& control, QWidget* parent) : Peer(screen, control, new QWidget(parent)) {}
    bool ClicksOnRelease() const override { return true; }
};

class LabelPeer : public KindPeer<TLabel, QLabel> {
public:
    // Plain text shows a caption containing markup characters literally.
    LabelPeer(ScreenBackend& screen, TLabel& label, QWidget* parent) : KindPeer(screen, label, new QLabel(parent)) {
        view()->setTextFormat(Qt::PlainText);
        view()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    bool ClicksOnRelease() const override { return true; }

protected:
    // The room before the next control depends on where the label stands, so a move or resize fits
    // the text again.
    void MirrorGeometry() override {
        Peer::MirrorGeometry();
        // Painted on its parent's surface: beneath every windowed control
        // there, whichever came first, so it never takes their clicks.
        view()->lower();
        FitText();
    }
    // A new font changes the caption's advance, so the text is fitted again.
    void MirrorFont() override {
        Peer::MirrorFont();
        FitText();
    }
    void MirrorContent() override {
        view()->setText(ToQString(model().Caption()));
        FitText();
    }

private:
    // A label grows to show its whole caption, as the framework's labels
    // size themselves; it never shrinks below its designed width. Lying
    // beneath the windowed controls beside it, it draws a caption wider than
    // the room before them narrower, so no letter is hidden.
    void FitText() {
        QFont font = EffectiveFont(model());
        int needed = Advance(font);
        int room = Room();
        if (needed > room) {
            // QFont::Unstretched is 100. Needing 200 pixels with 150 of room gives a stretch of
            // 75. With only 100 of room the ratio is 50, which is raised to kNarrowest, so the
            // caption can still pass the room.
            font.setStretch(std::max(kNarrowest, QFont::Unstretched * room / needed));
            needed = Advance(font);
        }
        view()->setFont(font);
        // The height is left as it is; only the width follows the text.
        view()->resize(std::max(needed, model().Width()), view()->height());
    }

    int Advance(const QFont& font) const { return QFontMetrics(font).horizontalAdvance(view()->text()); }

    // From the label's left to the first windowed control of its parent that
    // stands to its right on the same rows.
    int Room() const {
        // Returns INT_MAX when there is no parent or no qualifying sibling, so FitText never
        // narrows the font in that case.
        const TLabel& label = model();
        int room = std::numeric_limits<int>::max();
        if (!label.Parent()) return room;
        for (const TControl* sibling : label.Parent()->Controls()) {
            if (!dynamic_cast<const TWinControl*>(sibling) || !sibling->Visible()) continue;
            // The row spans overlap as half-open intervals. A label at top 10 with height 20 and a
            // sibling at top 25 with height 10 share rows, because 25 < 30 and 10 < 35.
            bool sameRows = sibling->Top() < label.Top() + label.Height() && label.Top() < sibling->Top() + sibling->Height();
            if (sameRows && sibling->Left() > label.Left()) room = std::min(room, sibling->Left() - label.Left());
        }
        return room;
    }

    // The narrowest a caption is drawn, in percent of its face's width.
    static constexpr int kNarrowest = 62;
};

class PanelFrame : public QFrame {
public:
    using QFrame::QFrame;
    // Set by PanelPeer and drawn by paintEvent.
    QString caption;

protected:
    void paintEvent(QPaintEvent* event) override {
        // The frame is drawn first. The caption is then centred in contentsRect, inside the
        // frame's border.
        QFrame::paintEvent(event);
        if (caption.isEmpty()) return;
        QPainter painter(this);
        painter.drawText(contentsRect(), Qt::AlignCenter, caption);
    }
};

class PanelPeer : public KindPeer<TPanel, PanelFrame> {
public:
    PanelPeer(ScreenBackend& screen, TPanel& panel, QWidget* parent) : KindPeer(screen, panel, new PanelFrame(parent)) {}
    bool ClicksOnRelease() const override { return true; }

protected:
    void MirrorContent() override {
        switch (model().BevelOuter) {
            case bvNone:
                view()->setFrameStyle(QFrame::NoFrame);
                break;
            case bvRaised:
                view()->setFrameStyle(QFrame::Panel | QFrame::Raised);
                break;
            case bvLowered:
                view()->setFrameStyle(QFrame::Panel | QFrame::Sunken);
                break;
        }
        view()->caption = ToQString(model().Caption());
        // Qt does not watch caption, so a repaint has to be requested or the new caption would not
        // appear.
        view()->update();
    }
};

class ButtonPeer : public KindPeer<TButton, QPushButton> {
public:
    ButtonPeer(ScreenBackend& screen, TButton& button, QWidget* parent)
        : KindPeer(screen, button, new QPushButton(parent)) {
        // Enter and Esc follow the form's key rules, not Qt's.
        view()->setAutoDefault(false);
        // The click goes to the model through input::Click inside Act, rather than changing
        // anything in the widget.
        connect(view(), &QPushButton::clicked, this, [this] { Act([this] { input::Click(model()); }); });
    }

protected:
    void MirrorContent() override {
        view()->setText(ToQString(model().Caption()));
        // Because autoDefault is off, only the model's Default flag decides which button is drawn
        // as the default.
        view()->setDefault(model().Default);
    }
};

class CheckBoxPeer : public KindPeer<TCheckBox, ModelCheckBox> {
public:
    CheckBoxPeer(ScreenBackend& screen, TCheckBox& box, QWidget* parent)
        : KindPeer(screen, box, new ModelCheckBox(parent)) {
        // clicked does not toggle the box, because nextCheckState is empty. The checked state
        // comes back from the model through MirrorContent.
        connect(view(), &QCheckBox::clicked, this, [this] { Act([this] { input::Click(model()); }); });
    }

protected:
    void MirrorContent() override {
        view()->setText(ToQString(model().Caption()));
        view()->setChecked(model().Checked());
    }
};

class RadioButtonPeer : public KindPeer<TRadioButton, ModelRadioButton> {
public:
    RadioButtonPeer(ScreenBackend& screen, TRadioButton& button, QWidget* parent)
        : KindPeer(screen, button, new ModelRadioButton(parent)) {
        connect(view(), &QRadioButton::clicked, this, [this] { Act([this] { input::Click(model()); }); });
    }

protected:
    void MirrorContent() override {
        view()->setText(ToQString(model().Caption()));
        view()->setChecked(model().Checked());
    }
};

// A group box with one radio button per item, arranged in one column below
// the room of a caption, as the framework's radio group is.
class RadioGroupPeer : public KindPeer<TRadioGroup, QGroupBox> {
public:
    RadioGroupPeer(ScreenBackend& screen, TRadioGroup& group, QWidget* parent)
        : KindPeer(screen, group, new QGroupBox(parent)) {}

    QWidget* FocusTarget() const override {
        // Control() is tested first so that FocusTarget can be asked when the control is gone. Any
        // index with no button gives focus to the group box itself.
        int index = Control() ? model().ItemIndex() : -1;
        if (index < 0 || index >= static_cast<int>(buttons_.size())) return view();
        return buttons_[static_cast<std::size_t>(index)];
    }

protected:
    void MirrorGeometry() override {
        // The buttons' layout depends on the box's size and on its font's height, so geometry and
        // font changes both rearrange them.
        Peer::MirrorGeometry();
        Arrange();
    }
    void MirrorFont() override {
        Peer::MirrorFont();
        Arrange();
    }
    void MirrorContent() override {
        view()->setTitle(ToQString(model().Caption()));
        // Buttons are rebuilt only when the items differ from those they were made from. After
        // that, each button's checked state follows ItemIndex, and an index of -1 leaves all of
        // them unchecked.
        if (model().Items != items_) Rebuild();
        for (std::size_t i = 0; i < buttons_.size(); ++i)
            buttons_[i]->setChecked(static_cast<int>(i) == model().ItemIndex());
    }

private:
    void Rebuild() {
        // Deleting the old buttons also drops their signal connections.
        for (ModelRadioButton* button : buttons_) delete button;
        buttons_.clear();
        items_ = model().Items;
        for (std::size_t i = 0; i < items_.size(); ++i) {
            auto* button = new ModelRadioButton(view());
            button->setText(ToQString(items_[i]));
            // The buttons take no focus; FocusTarget decides where focus goes within the group.
            button->setFocusPolicy(Qt::NoFocus);
            int index = static_cast<int>(i);
            // index is captured by value, so each button picks its own item.
            connect(button, &QRadioButton::clicked, this,
                    [this, index] { Act([this, index] { input::Pick(model(), index); }); });
            // A child added to a widget that is already shown stays hidden until it is shown.
            button->show();
            buttons_.push_back(button);
        }
        Arrange();
    }

    void Arrange() {
        if (buttons_.empty()) return;
        int textHeight = QFontMetrics(view()->font()).height();
        int count = static_cast<int>(buttons_.size());
        // Height 100, text height 16 and 3 buttons give room = 79, each = 26 and top = 17 + (79 %
        // 3) / 2 = 17. Room is at least count, so every button is at least 1 pixel tall.
        int room = std::max(view()->height() - textHeight - 5, count);
        int each = room / count;
        int top = textHeight + 1 + (room % count) / 2;
        for (int i = 0; i < count; ++i)
            buttons_[static_cast<std::size_t>(i)]->setGeometry(8, top + i * each, std::max(view()->width() - 10, 1), each);
    }

    // The items the buttons were built from, compared with the model's items in MirrorContent.
    std::vector<AnsiString> items_;
    std::vector<ModelRadioButton*> buttons_;
};

// A pick-only list: the combo box and the drive combo box.
template <class Model>
class ComboPeer : public KindPeer<Model, QComboBox> {
public:
    ComboPeer(ScreenBackend& screen, Model& combo, QWidget* parent) : KindPeer<Model, QComboBox>(screen, combo, new QComboBox(parent)) {
        this->view()->setEditable(false);
        // activated fires only when the user chooses an item, never on setCurrentIndex, so
        // mirroring the model sends no pick back.
        QObject::connect(this->view(), &QComboBox::activated, this,
                         [this](int index) { this->Act([this, index] { input::Pick(this->model(), index); }); });
    }

protected:
    void MirrorContent() override {
        // The list is refilled only when the items change. setCurrentIndex(-1) then leaves no item
        // selected.
        if (this->model().Items != items_) {
            items_ = this->model().Items;
            this->view()->clear();
            for (const AnsiString& item : items_) this->view()->addItem(ToQString(item));
        }
        this->view()->setCurrentIndex(this->model().ItemIndex());
    }

private:
    std::vector<AnsiString> items_;
};

class EditPeer : public KindPeer<TEdit, QLineEdit> {
public:
    EditPeer(ScreenBackend& screen, TEdit& edit, QWidget* parent) : KindPeer(screen, edit, new QLineEdit(parent)) {
        // The designed edits are narrow: a three-digit number fills one.
        view()->setTextMargins(-1, 0, -1, 0);
        // textEdited fires only on the user's edits, not on setText, so mirrored text is never
        // echoed back as typing.
        connect(view(), &QLineEdit::textEdited, this,
                [this](const QString& text) { Act([this, text] { input::Type(model(), ToAnsi(text)); }); });
    }
    bool ClicksOnRelease() const override { return true; }

protected:
    void MirrorContent() override {
        // Rewriting the same text would only move the cursor to the end.
        QString text = ToQString(model().Text());
        if (view()->text() != text) view()->setText(text);
    }
};

class ScrollBarPeer : public KindPeer<TScrollBar, QScrollBar> {
public:
    ScrollBarPeer(ScreenBackend& screen, TScrollBar& bar, QWidget* parent)
        : KindPeer(screen, bar, new QScrollBar(Qt::Horizontal, parent)) {
        // Every position the user passes through, by arrow, page or thumb, is one step.
        connect(view(), &QScrollBar::valueChanged, this,
                [this](int position) { Act([this, position] { input::Scroll(model(), position); }); });
    }

protected:
    void MirrorContent() override {
        // The range is set before the value, because QScrollBar clamps setValue to the current
        // range and the old range could cut the new position.
        view()->setRange(model().Min(), model().Max());
        view()->setSingleStep(model().SmallChange);
        view()->setPageStep(model().LargeChange);
        view()->setValue(model().Position());
    }
};

class PageControlPeer : public KindPeer<TPageControl, QTabWidget> {
public:
    PageControlPeer(ScreenBackend& screen, TPageControl& pages, QWidget* parent)
        : KindPeer(screen, pages, new QTabWidget(parent)) {
        // Tabs as low as the designed pages expect, so the pages keep their room.
        view()->tabBar()->setStyleSheet("QTabBar::tab { padding: 2px 8px; }");
        connect(view(), &QTabWidget::currentChanged, this, [this](int index) {
            Act([this, index] {
                const auto& pages = model().Pages();
                // Indexes outside the pages are ignored, such as -1 when the last tab goes.
                if (index >= 0 && index < static_cast<int>(pages.size()))
                    input::SelectPage(model(), *pages[static_cast<std::size_t>(index)]);
            });
        });
    }

    // A tab sheet is not added as an ordinary child widget. It becomes a tab when the whole tab
    // list is rebuilt from the pages.
    void AddChild(Peer& child) override {
        if (dynamic_cast<TTabSheet*>(child.Control()))
            ShowPages();
        else
            Peer::AddChild(child);
    }

protected:
    void MirrorContent() override { ShowPages(); }

private:
    // One tab per page, in the pages' order, the active one in front.
    void ShowPages() {
        // Blocks currentChanged while tabs are inserted, removed and moved, so the rearranging
        // reports no page selection to the model. The signals are unblocked at scope end.
        QSignalBlocker block(view());
        const auto& pages = model().Pages();
        int shown = 0;
        int active = -1;
        for (TTabSheet* page : pages) {
            Peer* peer = Screen().EnsurePeer(*page);
            // A page without a peer gets no tab and does not count toward shown.
            if (!peer) continue;
            QString caption = ToQString(page->Caption());
            int at = view()->indexOf(peer->Widget());
            // With tabs [B, A] and pages [A, B]: A is found at 1, so it is removed there and
            // inserted at 0, giving [A, B]. B is then already at 1 and only gets its title set.
            if (at != shown) {
                if (at >= 0) view()->removeTab(at);
                view()->insertTab(shown, peer->Widget(), caption);
            } else {
                view()->setTabText(shown, caption);
            }
            if (page == model().ActivePage()) active = shown;
            ++shown;
        }
        while (view()->count() > shown) view()->removeTab(shown);
        // If the active page has no tab, the current tab stays as Qt left it.
        if (active >= 0) view()->setCurrentIndex(active);
    }
};

// The page control shows and places its pages.
class TabSheetPeer : public KindPeer<TTabSheet, QWidget> {
public:
    TabSheetPeer(ScreenBackend& screen, TTabSheet& page, QWidget* parent) : KindPeer(screen, page, new QWidget(parent)) {}
    bool ClicksOnRelease() const override { return true; }

protected:
    // Both are empty because the QTabWidget places and shows the page widgets.
    void MirrorGeometry() override {}
    void MirrorVisibility() override {}
    void MirrorContent() override {
        // A page's changed caption is passed on to its page control, whose ShowPages retitles the
        // tab.
        if (TPageControl* pages = model().PageControl())
            if (Peer* peer = Screen().PeerOf(*pages)) peer->Mirror(TChange::Text);
    }
};

// The folders as an indented list: open folders down to the current one,
// then its subfolders.
class DirectoryListPeer : public KindPeer<TDirectoryListBox, QListWidget> {
public:
    DirectoryListPeer(ScreenBackend& screen, TDirectoryListBox& list, QWidget* parent)
        : KindPeer(screen, list, new QListWidget(parent)) {
        view()->setUniformItemSizes(true);
        connect(view(), &QListWidget::doubleClicked, this, [this](const QModelIndex& index) {
            // A double-click opens the folder at that row through input::OpenFolder.
            int row = index.row();
            Act([this, row] { input::OpenFolder(model(), row); });
        });
        // Highlighting is the list's own state; it opens nothing.
        connect(view(), &QListWidget::currentRowChanged, this, [this](int row) {
            // ItemIndex is written directly rather than through Act, so a highlight opens nothing.
            // Nothing is written while Control() is null or Screen().Quiet() is true.
            if (Control() && !Screen().Quiet()) model().ItemIndex = row;
        });
    }

protected:
    void MirrorContent() override {
        if (model().Items() != items_ || model().Directory() != directory_) Refill();
        view()->setCurrentRow(model().ItemIndex);
    }

private:
    static int Depth(const AnsiString& path) {
        // "/" has depth 0, "/home" depth 1 and "/home/user" depth 2.
        return path == "/" ? 0 : static_cast<int>(std::count(path.begin(), path.end(), '/'));
    }

    bool IsOpen(const AnsiString& path) const {
        // rfind(prefix, 0) == 0 tests whether directory_ starts with prefix. With directory_
        // "/home/user", "/home" counts as open through "/home/", but "/ho" does not, because
        // "/ho/" is not a prefix.
        return directory_ == path || directory_.rfind(path == "/" ? path : path + "/", 0) == 0;
    }

    void Refill() {
        items_ = model().Items();
        directory_ = model().Directory();
        view()->clear();
        QIcon open = view()->style()->standardIcon(QStyle::SP_DirOpenIcon);
        QIcon closed = view()->style()->standardIcon(QStyle::SP_DirClosedIcon);
        for (const AnsiString& path : items_) {
            // The name after the last slash is shown, and "/" is shown as itself.
            AnsiString name = path == "/" ? path : path.substr(path.rfind('/') + 1);
            // Two spaces of indent per level, so a folder's subfolders sit to its right.
            QString indent(2 * Depth(path), QChar(' '));
            view()->addItem(new QListWidgetItem(IsOpen(path) ? open : closed, indent + ToQString(name)));
        }
    }

    std::vector<AnsiString> items_;
    AnsiString directory_;
};

}  // namespace

// The first type that matches wins, so where one of these types derives from another, the order of
// the tests decides the peer. A control of no listed type gets a PlainPeer.
Peer* MakeControlPeer(ScreenBackend& screen, TControl& control, QWidget* parent) {
    if (auto* page = dynamic_cast<TTabSheet*>(&control)) return new TabSheetPeer(screen, *page, parent);
    if (auto* pages = dynamic_cast<TPageControl*>(&control)) return new PageControlPeer(screen, *pages, parent);
    if (auto* panel = dynamic_cast<TPanel*>(&control)) return new PanelPeer(screen, *panel, parent);
    if (auto* label = dynamic_cast<TLabel*>(&control)) return new LabelPeer(screen, *label, parent);
    if (auto* button = dynamic_cast<TButton*>(&control)) return new ButtonPeer(screen, *button, parent);
    if (auto* box = dynamic_cast<TCheckBox*>(&control)) return new CheckBoxPeer(screen, *box, parent);
    if (auto* radio = dynamic_cast<TRadioButton*>(&control)) return new RadioButtonPeer(screen, *radio, parent);
    if (auto* group = dynamic_cast<TRadioGroup*>(&control)) return new RadioGroupPeer(screen, *group, parent);
    if (auto* combo = dynamic_cast<TComboBox*>(&control)) return new ComboPeer<TComboBox>(screen, *combo, parent);
    if (auto* drives = dynamic_cast<TDriveComboBox*>(&control)) return new ComboPeer<TDriveComboBox>(screen, *drives, parent);
    if (auto* edit = dynamic_cast<TEdit*>(&control)) return new EditPeer(screen, *edit, parent);
    if (auto* bar = dynamic_cast<TScrollBar*>(&control)) return new ScrollBarPeer(screen, *bar, parent);
    if (auto* list = dynamic_cast<TDirectoryListBox*>(&control)) return new DirectoryListPeer(screen, *list, parent);
    return new PlainPeer(screen, control, parent);
}

}  // namespace vcl::qt
