// SPDX-License-Identifier: MIT
// The output page: the board's five picture controls and the live window's size.
#include "app/globals.h"
#include "app/language.h"
#include "board/kivodll.h"
#include "display/display.h"
#include "settings/setting.h"

using namespace vcl;

namespace {

// Inclusive limits for a custom size typed into OutWidthEdit and OutHeightEdit, checked only in
// OutWidthEditExit: a width of 80 or 720 is kept, while 79 or 721 is replaced by the live window's
// current client width.
constexpr int kMinUserWidth = 80;
constexpr int kMaxUserWidth = 720;
constexpr int kMinUserHeight = 60;
constexpr int kMaxUserHeight = 480;

}  // namespace

// One picture control's row, as designed: its controls, geometry and handlers.
struct TSettingWnd::ColorRowDesign {
    const char* caption;
    // top is shared by all five controls of the row, so the label, bar, min and max labels and
    // edit line up; largeChange is 16 for the first three rows and 1 for Detail and Contrast.
    int top, labelWidth, barHeight, largeChange, minLeft;
    // Pointers to the window's own fields, so one table says which member receives each created
    // control; LayOutOutputPage stores through them and Row reads back through them.
    vcl::TLabel* TSettingWnd::*label;
    vcl::TScrollBar* TSettingWnd::*bar;
    vcl::TLabel* TSettingWnd::*minLabel;
    vcl::TLabel* TSettingWnd::*maxLabel;
    vcl::TEdit* TSettingWnd::*edit;
    // Bound to the bar's OnChange and the edit's OnExit; each one only forwards a fixed index to
    // ColorChange or ColorExit.
    void (TSettingWnd::*change)(vcl::TObject*);
    void (TSettingWnd::*exit)(vcl::TObject*);
};

// Returns an entry of a function-local static table built once on first use; index is not checked,
// so callers keep it within 0 to kColorCount - 1, and row i is the board's colour control i in
// GetVideoColor and SetVideoColor.
const TSettingWnd::ColorRowDesign& TSettingWnd::RowDesign(int index) {
    using W = TSettingWnd;
    static const ColorRowDesign rows[kColorCount] = {
        // caption, top, label width, bar height, large change, min label's left;
        // label, bar, min and max labels, edit; the bar's change, the edit's exit
        {TrNoop("Brilliance"), 6, 31, 16, 16, 173, &W::Label1, &W::Value1, &W::min1, &W::max1, &W::pos1,  //
         &W::Value1Change, &W::pos1Exit},
        {TrNoop("Colour"), 26, 45, 15, 16, 173, &W::Label2, &W::Value2, &W::min2, &W::max2, &W::pos2,  //
         &W::Value2Change, &W::pos2Exit},
        {TrNoop("Hue"), 45, 24, 15, 16, 160, &W::Label3, &W::Value3, &W::min3, &W::max3, &W::pos3,  //
         &W::Value3Change, &W::pos3Exit},
        {TrNoop("Detail"), 64, 44, 15, 1, 173, &W::Label4, &W::Value4, &W::min4, &W::max4, &W::pos4,  //
         &W::Value4Change, &W::pos4Exit},
        {TrNoop("Contrast"), 83, 57, 15, 1, 173, &W::Label5, &W::Value5, &W::min5, &W::max5, &W::pos5,  //
         &W::Value5Change, &W::pos5Exit},
    };
    return rows[index];
}

// Builds the five rows from the table, then the size choices; bars take tab orders 0 to 4, radios
// 5 to 8, the two size edits 9 and 10, and the row edits 11 to 15.
void TSettingWnd::LayOutOutputPage() {
    for (int i = 0; i < kColorCount; ++i) {
        const ColorRowDesign& row = RowDesign(i);
        // The one-based row number used in every control name: row 0 gives "Label1", "Value1",
        // "min1", "max1" and "pos1".
        std::string n = IntToStr(i + 1);

        // The chained assignment both stores the new control in the member named by the table and
        // keeps a local pointer for the setup below.
        TLabel* label = this->*row.label =
            Place<TLabel>(*this, TabSheetOutput, ("Label" + n).c_str(), 109, row.top, row.labelWidth, 12);
        // The caption was only marked with TrNoop in the table; it is translated here, when the
        // page is built.
        label->SetCaption(Tr(row.caption));

        TScrollBar* bar = this->*row.bar =
            Place<TScrollBar>(*this, TabSheetOutput, ("Value" + n).c_str(), 192, row.top, 110, row.barHeight);
        bar->SmallChange = 1;
        bar->LargeChange = row.largeChange;
        bar->PageSize = 0;
        bar->TabOrder = i;
        bar->OnChange = Bind(this, row.change);

        TLabel* minLabel = this->*row.minLabel =
            Place<TLabel>(*this, TabSheetOutput, ("min" + n).c_str(), row.minLeft, row.top, 24, 12);
        // Placeholder caption; InitColorControls replaces it with the board's minimum.
        minLabel->SetCaption("min" + n);

        TLabel* maxLabel = this->*row.maxLabel =
            Place<TLabel>(*this, TabSheetOutput, ("max" + n).c_str(), 307, row.top, 27, 12);
        maxLabel->SetCaption("max" + n);

        TEdit* edit = this->*row.edit = Place<TEdit>(*this, TabSheetOutput, ("pos" + n).c_str(), 339, row.top, 27, 23);
        // Places the row edits after the width and height edits, whose tab orders are 9 and 10.
        edit->TabOrder = 11 + i;
        edit->OnExit = Bind(this, row.exit);
    }

    // Has no caption of its own: the custom size is whatever the two edits beside it hold, so its
    // click shares the edits' handler.
    OutSizeRadio1 = Place<TRadioButton>(*this, TabSheetOutput, "OutSizeRadio1", 13, 13, 13, 13);
    OutSizeRadio1->TabOrder = 5;
    OutSizeRadio1->OnClick = Bind(this, &TSettingWnd::OutWidthEditClick);

    OutWidthEdit = Place<TEdit>(*this, TabSheetOutput, "OutWidthEdit", 26, 13, 26, 23);
    // Initial text, applied only once the custom radio or one of the edits is clicked or entered.
    OutWidthEdit->SetText("480");
    OutWidthEdit->TabOrder = 9;
    OutWidthEdit->OnClick = Bind(this, &TSettingWnd::OutWidthEditClick);
    // Entering the edit applies the size at once, as a click does; leaving it runs the range check
    // in OutWidthEditExit.
    OutWidthEdit->OnEnter = Bind(this, &TSettingWnd::OutWidthEditClick);
    OutWidthEdit->OnExit = Bind(this, &TSettingWnd::OutWidthEditExit);

    OutHeightEdit = Place<TEdit>(*this, TabSheetOutput, "OutHeightEdit", 58, 13, 26, 23);
    OutHeightEdit->SetText("360");
    OutHeightEdit->TabOrder = 10;
    OutHeightEdit->OnClick = Bind(this, &TSettingWnd::OutWidthEditClick);
    OutHeightEdit->OnEnter = Bind(this, &TSettingWnd::OutWidthEditClick);
    OutHeightEdit->OnExit = Bind(this, &TSettingWnd::OutWidthEditExit);

    OutSizeRadio2 = Place<TRadioButton>(*this, TabSheetOutput, "OutSizeRadio2", 13, 38, 77, 14);
    OutSizeRadio2->SetCaption("160 x 120");
    OutSizeRadio2->TabOrder = 6;
    OutSizeRadio2->OnClick = Bind(this, &TSettingWnd::OutSizeRadio2Click);

    OutSizeRadio3 = Place<TRadioButton>(*this, TabSheetOutput, "OutSizeRadio3", 13, 58, 77, 13);
    OutSizeRadio3->SetCaption("320 x 240");
    OutSizeRadio3->TabOrder = 7;
    OutSizeRadio3->OnClick = Bind(this, &TSettingWnd::OutSizeRadio3Click);

    OutSizeRadio4 = Place<TRadioButton>(*this, TabSheetOutput, "OutSizeRadio4", 13, 77, 77, 13);
    OutSizeRadio4->SetCaption("640 x 480");
    OutSizeRadio4->SetChecked(true);
    OutSizeRadio4->TabOrder = 8;
    OutSizeRadio4->OnClick = Bind(this, &TSettingWnd::OutSizeRadio4Click);

    // Shares the live window's pop-up menu with this page when that window exists; otherwise the
    // page gets none.
    TabSheetOutput->PopupMenu = DisplayWnd ? DisplayWnd->DisplayPopup : nullptr;
}

// Resolves the table's member pointers against this window; valid only after LayOutOutputPage has
// stored the controls.
TSettingWnd::ColorRow TSettingWnd::Row(int index) const {
    const ColorRowDesign& row = RowDesign(index);
    return {this->*row.bar, this->*row.minLabel, this->*row.maxLabel, this->*row.edit};
}

// Setting the range and position runs the rows' change handlers, which send
// values back; the last one sent is the board's own value.
void TSettingWnd::InitColorControls() {
    // Sets the range before the position so the board's value lands inside it; for a board range
    // of 0 to 255 with value 128, the bar is bounded first, then set to 128, and the labels read 0
    // and 255.
    for (int i = 0; i < kColorCount; ++i) {
        ColorRow row = Row(i);
        int value = 0, min = 0, max = 0;
        BoardDll->GetVideoColor(i, value, min, max);
        row.bar->SetMin(min);
        row.bar->SetMax(max);
        row.bar->SetPosition(value);
        row.minLabel->SetCaption(IntToStr(min));
        row.maxLabel->SetCaption(IntToStr(max));
        // Written here as well, since a position equal to the bar's current one runs no change
        // handler and would leave the edit unset.
        row.edit->SetText(IntToStr(value));
    }
}

// Sends the bar's position to the board under the same index, then mirrors it into the row's edit.
void TSettingWnd::ColorChange(int index) {
    ColorRow row = Row(index);
    BoardDll->SetVideoColor(index, row.bar->Position());
    row.edit->SetText(IntToStr(row.bar->Position()));
}

// The bar keeps the number in its range; when its position does not move,
// nothing is sent and the edit keeps the typed text.
void TSettingWnd::ColorExit(int index) {
    ColorRow row = Row(index);
    // When the position moves, the bar's change handler runs ColorChange, which sends the value
    // and rewrites the edit with the bar's position.
    row.bar->SetPosition(StrToInt(row.edit->Text()));
}

// Each bar's handler passes its row's fixed index: Value1 is control 0 and Value5 is control 4.
void TSettingWnd::Value1Change(TObject*) { ColorChange(0); }
void TSettingWnd::Value2Change(TObject*) { ColorChange(1); }
void TSettingWnd::Value3Change(TObject*) { ColorChange(2); }
void TSettingWnd::Value4Change(TObject*) { ColorChange(3); }
void TSettingWnd::Value5Change(TObject*) { ColorChange(4); }
// Each edit's exit handler passes the same index as its row's bar.
void TSettingWnd::pos1Exit(TObject*) { ColorExit(0); }
void TSettingWnd::pos2Exit(TObject*) { ColorExit(1); }
void TSettingWnd::pos3Exit(TObject*) { ColorExit(2); }
void TSettingWnd::pos4Exit(TObject*) { ColorExit(3); }
void TSettingWnd::pos5Exit(TObject*) { ColorExit(4); }

// Radios 2, 3 and 4 map to entries 0, 1 and 2 of kPresetSizes.
void TSettingWnd::OutSizeRadio2Click(TObject*) { DisplayWnd->ResizeDisplay(kPresetSizes[0]); }
void TSettingWnd::OutSizeRadio3Click(TObject*) { DisplayWnd->ResizeDisplay(kPresetSizes[1]); }
void TSettingWnd::OutSizeRadio4Click(TObject*) { DisplayWnd->ResizeDisplay(kPresetSizes[2]); }

// Also the click of OutSizeRadio1: selecting it here runs this once more,
// nested, when it was not selected; both runs apply the same size.
void TSettingWnd::OutWidthEditClick(TObject*) {
    OutSizeRadio1->SetChecked(true);
    TDisplayWnd& display = *DisplayWnd;
    // Width is applied before height; both come straight from the edits' texts, with no range
    // check on this path.
    display.SetClientWidth(StrToInt(OutWidthEdit->Text()));
    display.SetClientHeight(StrToInt(OutHeightEdit->Text()));
    // Reports the client size the window actually took, read back from it rather than the typed
    // numbers, with its handle and position.
    BoardDll->SetOutputWindow(display.Handle(), display.Left(), display.Top(), display.ClientWidth(),
                              display.ClientHeight());
    // Resumes the live picture after the output window has been set.
    BoardDll->UnFreeze();
}

// Both texts are converted before anything changes; a size out of its limits
// falls back to the live window's current one, unchecked.
void TSettingWnd::OutWidthEditExit(TObject*) {
    TDisplayWnd& display = *DisplayWnd;
    int w = StrToInt(OutWidthEdit->Text());
    int h = StrToInt(OutHeightEdit->Text());
    // For example, a typed width of 1000 is replaced by the window's current client width, and the
    // edit is rewritten to show that width.
    if (w < kMinUserWidth || w > kMaxUserWidth) {
        w = display.ClientWidth();
        OutWidthEdit->SetText(IntToStr(w));
    }
    if (h < kMinUserHeight || h > kMaxUserHeight) {
        h = display.ClientHeight();
        OutHeightEdit->SetText(IntToStr(h));
    }
    // Both sizes are in their limits by now, either as typed or taken from the window itself.
    display.ResizeDisplay(w, h);
    // Records the accepted custom size on the display window.
    display.userW = w;
    display.userH = h;
}
