// SPDX-License-Identifier: MIT
#include "vcl/stdctrls.h"

#include "simulator.h"

#include <memory>

#include <gtest/gtest.h>

using namespace vcl;

namespace {

// Fixture for the control tests: each test gets a fresh simulator, an ownerless form held by
// unique_ptr, and a log that event handlers append to in the order they run.
class Controls : public ::testing::Test {
protected:
    sim::Simulator user;
    std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
    std::vector<std::string> log;

    // Creates a control with the form as owner, names it, and parents it to the given parent or to
    // the form when none is given. TabOrder is set only for TWinControl types, because `if
    // constexpr` drops that assignment for other controls. A tabOrder of -1 is passed through
    // unchanged.
    template <class T>
    T* Add(const std::string& name, TWinControl* parent = nullptr, int tabOrder = -1) {
        auto* control = new T(form.get());
        control->Name = name;
        control->SetParent(parent ? parent : form.get());
        if constexpr (std::is_base_of_v<TWinControl, T>) control->TabOrder = tabOrder;
        return control;
    }
    // Returns a handler that appends the label to this fixture's log, so a test can read the order
    // in which events fired.
    TNotifyEvent Note(const std::string& what) {
        return [this, what](TObject*) { log.push_back(what); };
    }
};

}  // namespace

// Setting a value from code fires OnClick or OnChange only when the stored value actually differs.
// Repeating the same value is silent.
TEST_F(Controls, ValuesSetFromCodeRaiseEventsOnlyWhenTheyChange) {
    auto* radio1 = Add<TRadioButton>("r1");
    auto* radio2 = Add<TRadioButton>("r2");
    auto* check = Add<TCheckBox>("check");
    auto* group = Add<TRadioGroup>("group");
    auto* edit = Add<TEdit>("edit");
    auto* bar = Add<TScrollBar>("bar");
    radio1->OnClick = Note("r1");
    radio2->OnClick = Note("r2");
    check->OnClick = Note("check");
    group->OnClick = Note("group");
    // Three items make index 1 valid and index 7 out of range.
    group->Items = {"NTSC", "PAL", "SECAM"};
    edit->OnChange = Note("edit");
    bar->OnChange = Note("bar");

    radio1->SetChecked(true);
    radio1->SetChecked(true);
    radio2->SetChecked(true);  // clears r1 without an event for it
    check->SetChecked(true);
    check->SetChecked(true);
    // Going from true to false is a change, so check logs a second time.
    check->SetChecked(false);
    group->SetItemIndex(1);
    group->SetItemIndex(1);
    // Going from 1 to -1 is also a change, so group logs twice.
    group->SetItemIndex(7);  // outside the items: none selected
    edit->SetText("a");
    edit->SetText("a");
    bar->SetPosition(10);
    bar->SetPosition(10);

    // Each control logs once per real change. r1 and r2 log once each. check logs twice (true,
    // then false). group logs twice (1, then -1). edit and bar log once each, because their second
    // set repeats the value.
    EXPECT_EQ(log, (std::vector<std::string>{"r1", "r2", "check", "check", "group", "group", "edit", "bar"}));
    EXPECT_FALSE(radio1->Checked());
    EXPECT_TRUE(radio2->Checked());
    EXPECT_EQ(group->ItemIndex(), -1);
}

// SetItemIndex from code never fires OnChange, even for an in-range index. A user pick fires it
// once, sets Text to the picked item and moves the focus to the combo box.
TEST_F(Controls, AComboBoxRunsOnChangeOnlyForTheUsersPick) {
    auto* combo = Add<TComboBox>("combo");
    combo->Items = {"RGB [15bit]", "RGB [16bit]", "RGB [24bit]", "RGB [32bit]"};
    // The handler reads ItemIndex when it runs, so the log shows that the new index is already
    // stored when OnChange fires.
    combo->OnChange = [&](TObject*) { log.push_back("change " + std::to_string(combo->ItemIndex())); };
    combo->SetItemIndex(2);
    // Index 9 is past the four items, so the selection becomes -1 rather than being kept at 2.
    combo->SetItemIndex(9);
    EXPECT_EQ(combo->ItemIndex(), -1);
    user.Pick(*combo, 3);
    EXPECT_EQ(log, (std::vector<std::string>{"change 3"}));
    EXPECT_EQ(combo->Text(), "RGB [32bit]");
    EXPECT_TRUE(combo->Focused());
}

// When OnChange sets its own control's value, the handler runs again nested inside itself, and
// there is no cap on the depth.
TEST_F(Controls, AHandlerThatSetsItsOwnControlRunsNestedToAnyDepth) {
    auto* bar = Add<TScrollBar>("bar");
    bar->SetMax(255);
    // Keeps the position odd, as the viewport's X does.
    bar->OnChange = [&](TObject*) {
        if (bar->Position() % 2 == 0) bar->SetPosition(bar->Position() + 1);
        log.push_back(std::to_string(bar->Position()));
    };
    // The drag sets 100, which is even, so the handler sets 101. The nested call sees 101 and logs
    // it. The outer call then also logs 101, because Position is read after the nested call
    // returns.
    user.Drag(*bar, {100});
    EXPECT_EQ(log, (std::vector<std::string>{"101", "101"}));

    log.clear();
    auto* countdown = Add<TScrollBar>("countdown");
    int depth = 0, deepest = 0;
    countdown->OnChange = [&](TObject*) {
        // depth counts the calls currently active, and deepest keeps the largest value depth
        // reached.
        deepest = std::max(deepest, ++depth);
        if (countdown->Position() > 0) countdown->SetPosition(countdown->Position() - 1);
        --depth;
    };
    // Starting at 60, each call lowers the position by one until it reaches 0. That gives 61
    // nested calls, for positions 60 down to 0.
    countdown->SetPosition(60);
    EXPECT_EQ(countdown->Position(), 0);
    EXPECT_EQ(deepest, 61);
}

// A table of SetMin, SetMax and SetPosition sequences, starting from the defaults shown by the
// last case (Min 0, Max 100, Position 0). A new bound pulls the position inside the range, and
// each move of the position fires OnChange.
TEST_F(Controls, AScrollBarTakesAnyRangeInAnyOrder) {
    struct Step {
        char what;  // 'n' Min, 'x' Max, 'p' Position
        int value;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int min, max, position;
        std::vector<int> changes;
    };
    const Case cases[] = {
        {"wholly above", {{'n', 200}, {'x', 300}, {'p', 250}}, 200, 300, 250, {200, 250}},
        {"wholly above, max first", {{'x', 300}, {'n', 200}, {'p', 250}}, 200, 300, 250, {200, 250}},
        {"wholly below", {{'n', -50}, {'x', -10}, {'p', -20}}, -50, -10, -20, {-10, -20}},
        {"negative minimum", {{'n', -128}, {'x', 127}, {'p', 0}}, -128, 127, 0, {}},
        {"minimum above maximum", {{'n', 50}, {'x', 40}, {'p', 45}}, 40, 40, 40, {50, 40}},
        {"position beyond the end", {{'p', 1000}, {'p', -1000}}, 0, 100, 0, {100, 0}},
    };
    // Each case builds a fresh bar, so no range or position carries over from the previous case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TScrollBar bar(nullptr);
        std::vector<int> changes;
        // Records the position at every OnChange, which shows each clamping step.
        bar.OnChange = [&](TObject*) { changes.push_back(bar.Position()); };
        for (const Step& s : c.steps) {
            if (s.what == 'n') bar.SetMin(s.value);
            if (s.what == 'x') bar.SetMax(s.value);
            if (s.what == 'p') bar.SetPosition(s.value);
        }
        EXPECT_EQ(bar.Min(), c.min);
        EXPECT_EQ(bar.Max(), c.max);
        EXPECT_EQ(bar.Position(), c.position);
        EXPECT_EQ(changes, c.changes);
    }
}

// A click on another control fires events in a fixed order: first OnExit on the old focus, then
// OnEnter on the new one, and only then OnClick.
TEST_F(Controls, AClickMovesTheFocusFirstExitThenEnterThenClick) {
    auto* first = Add<TEdit>("first");
    auto* second = Add<TEdit>("second");
    first->OnExit = Note("first exit");
    second->OnEnter = Note("second enter");
    second->OnClick = Note("second click");
    user.Focus(*first);
    user.Click(*second);
    EXPECT_EQ(log, (std::vector<std::string>{"first exit", "second enter", "second click"}));
    EXPECT_TRUE(second->Focused());
}

// An exception from a handler is shown in a message box with the application title as its caption.
// The rest of that user action is dropped: the focus does not move, and the button's OnEnter and
// OnClick never run.
TEST_F(Controls, AnExceptionIsShownAndEndsTheRestOfThatUserAction) {
    auto* edit = Add<TEdit>("edit");
    auto* button = Add<TButton>("button");
    edit->OnExit = [&](TObject*) {
        log.push_back("exit");
        // The conversion fails for "abc" (see the message expected below), so "converted" is
        // logged only on the second try.
        StrToInt(edit->Text());
        log.push_back("converted");
    };
    button->OnClick = Note("click");
    user.Type(*edit, "abc");
    user.Click(*button);

    EXPECT_EQ(log, (std::vector<std::string>{"exit"}));
    EXPECT_TRUE(edit->Focused());  // the failed exit keeps the focus
    ASSERT_EQ(user.Boxes().size(), 1u);
    EXPECT_EQ(user.Boxes()[0].text, "'abc' is not a valid integer value");
    EXPECT_EQ(user.Boxes()[0].caption, Application->Title);

    user.Type(*edit, "12");
    user.Click(*button);
    // With "12" the exit completes, so the second click logs exit, converted and then click.
    EXPECT_EQ(log, (std::vector<std::string>{"exit", "exit", "converted", "click"}));
}

// Tab walks the controls by TabOrder, going into the panel at order 0 before the form's own
// controls. It skips disabled and invisible controls and the unchecked radio button.
TEST_F(Controls, TabFollowsTabOrderAndSkipsWhatCannotTakeTheFocus) {
    auto* panel = Add<TPanel>("panel", nullptr, 0);
    Add<TEdit>("c", panel, 2);
    auto* a = Add<TEdit>("a", panel, 0);
    auto* off = Add<TEdit>("off", panel, 1);
    auto* hidden = Add<TButton>("hidden", nullptr, 1);
    auto* b = Add<TButton>("b", nullptr, 2);
    Add<TRadioButton>("radio", nullptr, 3);  // unchecked: no tab stop
    off->SetEnabled(false);
    hidden->SetVisible(false);

    std::vector<std::string> order;
    user.Focus(*a);
    // Four Tabs from a visit a, c, b and wrap around to a, recording each before pressing. The
    // last Tab leaves the focus on c.
    for (int i = 0; i < 4; ++i) {
        order.push_back(form->ActiveControl()->Name);
        user.Key(*form, TKey::Tab);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"a", "c", "b", "a"}));
    user.Key(*form, TKey::ShiftTab);  // from c back to a, then round to b
    user.Key(*form, TKey::ShiftTab);
    EXPECT_EQ(form->ActiveControl(), b);
}

// Enter clicks the focused button if there is one, otherwise the Default button. Escape clicks the
// Cancel button.
TEST_F(Controls, EnterPressesTheFocusedButtonOrTheDefaultEscTheCancel) {
    auto* edit = Add<TEdit>("edit");
    auto* freeze = Add<TButton>("freeze");
    auto* capture = Add<TButton>("capture");
    auto* other = Add<TButton>("other");
    freeze->Default = true;
    capture->Cancel = true;
    freeze->OnClick = Note("freeze");
    capture->OnClick = Note("capture");
    other->OnClick = Note("other");

    user.Focus(*edit);
    // The edit is focused, so Enter goes to the Default button, freeze.
    user.Key(*form, TKey::Enter);
    user.Key(*form, TKey::Escape);
    EXPECT_TRUE(edit->Focused());  // Esc leaves the focus where it is
    user.Focus(*other);
    // The focused button, other, takes Enter instead of the Default button.
    user.Key(*form, TKey::Enter);
    user.Focus(*capture);
    // capture is both focused and Cancel, and Enter clicks it as the focused button.
    user.Key(*form, TKey::Enter);
    EXPECT_EQ(log, (std::vector<std::string>{"freeze", "capture", "other", "capture"}));
}

// The first sheet attached becomes the active page. Controls on hidden pages cannot take the
// focus, and trying to focus one shows an error box instead.
TEST_F(Controls, OnlyTheActivePageIsShownAndItsControlsTakeTheFocus) {
    auto* pages = Add<TPageControl>("pages", nullptr, 0);
    auto* save = new TTabSheet(form.get());
    auto* input = new TTabSheet(form.get());
    save->SetPageControl(pages);
    input->SetPageControl(pages);
    auto* onSave = Add<TEdit>("onSave", save, 0);
    auto* onInput = Add<TEdit>("onInput", input, 0);

    EXPECT_EQ(pages->ActivePage(), save);
    EXPECT_TRUE(onSave->CanFocus());
    EXPECT_FALSE(onInput->CanFocus());
    user.Focus(*onInput);
    EXPECT_EQ(user.BoxTexts(), (std::vector<std::string>{"Cannot focus a disabled or invisible window"}));

    // Selecting another page hides the previously active page, which makes its controls
    // unfocusable in turn.
    user.SelectPage(*pages, *input);
    EXPECT_FALSE(save->Visible());
    user.Focus(*onInput);
    EXPECT_TRUE(onInput->Focused());
}

// Deleting a sheet removes it from Pages. If it was active, the remaining sheet becomes active and
// visible. Deleting the last sheet leaves no active page.
TEST_F(Controls, ADestroyedPageLeavesItsPageControl) {
    auto* pages = Add<TPageControl>("pages");
    auto* save = new TTabSheet(form.get());
    auto* input = new TTabSheet(form.get());
    save->SetPageControl(pages);
    input->SetPageControl(pages);
    delete save;
    EXPECT_EQ(pages->Pages(), (std::vector<TTabSheet*>{input}));
    EXPECT_EQ(pages->ActivePage(), input);
    EXPECT_TRUE(input->Visible());
    delete input;
    EXPECT_EQ(pages->ActivePage(), nullptr);
}
