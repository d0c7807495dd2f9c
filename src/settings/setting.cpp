// SPDX-License-Identifier: MIT
#include "settings/setting.h"

#include "app/globals.h"
#include "app/language.h"
#include "board/kivodll.h"
#include "display/display.h"
#include "settings/folder.h"

#include <memory>

using namespace vcl;

namespace {

// The board's grab lands here, in the working folder, before it gets its name.
constexpr const char* kTempFile = "KIVOTEMP.BMP";
// The name with ".bmp" added unless it already ends in it (in any case),
// without blanks and control codes at its ends.
AnsiString CaptureFileName(AnsiString name) {
    // For example, "pic12" becomes "pic12.bmp", while "pic.BMP" stays as it is because the
    // extension is compared in lower case.
    if (LowerCase(ExtractFileExt(name)) != ".bmp") name += ".bmp";
    return Trim(name);
}

}  // namespace

// The frame comes first because it creates the tab sheets that the three page layouts place their
// controls on.
TSettingWnd::TSettingWnd(TComponent* Owner) : TForm(Owner) {
    LayOutFrame();
    LayOutSavePage();
    LayOutInputPage();
    LayOutOutputPage();
}

void TSettingWnd::LayOutFrame() {
    Name = "SettingWnd";
    SetCaption(Tr("DUVEZ Settings"));
    BorderStyle = bsDialog;
    Position = poScreenCenter;
    SetClientWidth(390);
    SetClientHeight(170);
    // FormCreate later fills the controls from the display window's stored values.
    OnCreate = Bind(this, &TSettingWnd::FormCreate);

    Panel1 = Place<TPanel>(*this, this, "Panel1", 0, 0, 390, 137);
    Panel1->Align = alClient;
    Panel1->BevelOuter = bvNone;
    Panel1->BorderWidth = 5;
    Panel1->TabOrder = 0;

    SettingTab = Place<TPageControl>(*this, Panel1, "SettingTab", 5, 5, 380, 127);
    SettingTab->MultiLine = true;
    SettingTab->TabOrder = 0;

    TabSheetSave = new TTabSheet(this);
    TabSheetSave->Name = "TabSheetSave";
    TabSheetSave->SetPageControl(SettingTab);
    TabSheetSave->SetCaption(Tr("Save"));

    TabSheetInput = new TTabSheet(this);
    TabSheetInput->Name = "TabSheetInput";
    TabSheetInput->SetPageControl(SettingTab);
    TabSheetInput->SetCaption(Tr("Input"));

    TabSheetOutput = new TTabSheet(this);
    TabSheetOutput->Name = "TabSheetOutput";
    TabSheetOutput->SetPageControl(SettingTab);
    TabSheetOutput->SetCaption(Tr("Output"));

    Panel2 = Place<TPanel>(*this, this, "Panel2", 0, 137, 390, 33);
    Panel2->Align = alBottom;
    Panel2->BevelOuter = bvNone;
    Panel2->TabOrder = 1;

    FreezeBtn = Place<TButton>(*this, Panel2, "FreezeBtn", 8, 2, 75, 25);
    FreezeBtn->SetCaption(Tr("Freeze"));
    // In VCL, Default makes Enter press Freeze and Cancel makes Escape press Capture.
    FreezeBtn->Default = true;
    FreezeBtn->TabOrder = 0;
    FreezeBtn->OnClick = Bind(this, &TSettingWnd::FreezeBtnClick);

    CaptureBtn = Place<TButton>(*this, Panel2, "CaptureBtn", 312, 2, 75, 25);
    CaptureBtn->SetCaption(Tr("Capture"));
    CaptureBtn->Cancel = true;
    CaptureBtn->TabOrder = 1;
    CaptureBtn->OnClick = Bind(this, &TSettingWnd::CaptureBtnClick);
}

void TSettingWnd::LayOutSavePage() {
    SaveRadio1 = Place<TRadioButton>(*this, TabSheetSave, "SaveRadio1", 13, 13, 90, 13);
    SaveRadio1->SetCaption(Tr("To RAM"));
    // Saving to RAM stays disabled and saving to a file is preselected. CaptureBtnClick saves only
    // while SaveRadio2 is checked.
    SaveRadio1->SetEnabled(false);
    SaveRadio1->TabOrder = 0;
    SaveRadio1->OnClick = Bind(this, &TSettingWnd::SaveRadio1Click);

    SaveRadio2 = Place<TRadioButton>(*this, TabSheetSave, "SaveRadio2", 13, 32, 90, 14);
    SaveRadio2->SetCaption(Tr("To file"));
    SaveRadio2->SetChecked(true);
    SaveRadio2->TabOrder = 1;
    SaveRadio2->OnClick = Bind(this, &TSettingWnd::SaveRadio2Click);

    FileNameEdit = Place<TEdit>(*this, TabSheetSave, "FileNameEdit", 122, 32, 199, 20);
    FileNameEdit->TabOrder = 2;

    DirectryBtn = Place<TBitBtn>(*this, TabSheetSave, "DirectryBtn", 326, 32, 46, 20);
    DirectryBtn->SetCaption(Tr("Browse"));
    DirectryBtn->TabOrder = 3;
    DirectryBtn->OnClick = Bind(this, &TSettingWnd::DirectryBtnClick);

    FileNameMake = Place<TCheckBox>(*this, TabSheetSave, "FileNameMake", 122, 58, 122, 13);
    FileNameMake->SetCaption(Tr("Auto number"));
    FileNameMake->SetChecked(true);
    FileNameMake->TabOrder = 4;
    FileNameMake->OnClick = Bind(this, &TSettingWnd::FileNameMakeClick);

    FileNameNumber = Place<TEdit>(*this, TabSheetSave, "FileNameNumber", 250, 58, 26, 20);
    // A starting value that FormCreate replaces with the stored number once the board is open.
    FileNameNumber->SetText(FileNumberText(kFirstFileNumber));
    FileNameNumber->TabOrder = 5;
    // Leaving the edit brings its text back into range and stores it.
    FileNameNumber->OnExit = Bind(this, &TSettingWnd::FileNameNumberExit);

    ResetBtn = Place<TButton>(*this, TabSheetSave, "ResetBtn", 282, 58, 39, 20);
    ResetBtn->SetCaption(Tr("Reset"));
    ResetBtn->TabOrder = 6;
    ResetBtn->OnClick = Bind(this, &TSettingWnd::ResetBtnClick);

    FormatLabel = Place<TLabel>(*this, TabSheetSave, "FormatLabel", 70, 83, 60, 12);
    FormatLabel->SetCaption(Tr("Format"));

    FormatCombo = Place<TComboBox>(*this, TabSheetSave, "FormatCombo", 134, 83, 116, 20);
    // Each item's position is the frame format index given to the board and stored as saveFormat,
    // so the item order matters.
    FormatCombo->Items = {Tr("RGB [15bit]"), Tr("RGB [16bit]"), Tr("RGB [24bit]"), Tr("RGB [32bit]")};
    FormatCombo->TabOrder = 7;
    FormatCombo->OnChange = Bind(this, &TSettingWnd::FormatComboChange);
}

void TSettingWnd::FormCreate(TObject*) {
    // With no open board the controls keep their layout defaults, and the display keeps its
    // constructed size.
    if (!BoardDll || !BoardDll->IsOpen()) return;
    InitFileAndSizeControls();
    InitColorControls();
    InitInputControls();
}

void TSettingWnd::InitFileAndSizeControls() {
    TDisplayWnd& display = *DisplayWnd;
    FileNameNumber->SetText(FileNumberText(display.fileNumber));
    FormatCombo->SetItemIndex(display.saveFormat);
    FileNameEdit->SetText(display.fileName);
    OutWidthEdit->SetText(IntToStr(display.userW));
    OutHeightEdit->SetText(IntToStr(display.userH));
    // sizeMode 0 uses the user size, 1 gives 160x120 and 2 gives 320x240. Any other value, for
    // example 7, falls to 640x480.
    switch (display.sizeMode) {
        case 0:
            OutSizeRadio1->SetChecked(true);
            // The user size is read back from the edits just filled from userW and userH.
            display.ResizeDisplay(StrToInt(OutWidthEdit->Text()), StrToInt(OutHeightEdit->Text()));
            break;
        case 1:
            OutSizeRadio2->SetChecked(true);
            display.ResizeDisplay(kPresetSizes[0]);
            break;
        case 2:
            OutSizeRadio3->SetChecked(true);
            display.ResizeDisplay(kPresetSizes[1]);
            break;
        default:
            OutSizeRadio4->SetChecked(true);
            display.ResizeDisplay(kPresetSizes[2]);
            break;
    }
    // Tells the board the stored format once the combo has been set from saveFormat.
    BoardDll->SetFrameFormat(FormatCombo->ItemIndex());
}

void TSettingWnd::FreezeBtnClick(TObject*) { BoardDll->ToggleFreeze(); }

// The name is the edit's text, then the number edit's text as it stands; the
// number advances only when the frame was saved under it.
void TSettingWnd::CaptureBtnClick(TObject*) {
    // Capture saves only to a file with a non-empty name; otherwise it only releases the freeze.
    // For example, a name "shot" with the number edit reading 12 and numbering ticked saves to
    // "shot12.bmp".
    if (SaveRadio2->Checked() && !FileNameEdit->Text().empty()) {
        bool numbered = FileNameMake->Checked();
        AnsiString name = CaptureFileName(FileNameEdit->Text() + (numbered ? FileNameNumber->Text() : AnsiString()));
        if (!SaveGrabbedFrame(name)) {
            AnsiString text = AnsiString(Tr("Could not save the file")) + " [" + name + "]";
            MessageBoxA(Handle(), text.c_str(), "DUVEZ", MB_OK | MB_ICONERROR);
        } else if (numbered) {
            DisplayWnd->fileNumber += 1;
            FileNameNumber->SetText(FileNumberText(DisplayWnd->fileNumber));
        }
    }
    // Runs on every path, including a failed save.
    BoardDll->UnFreeze();
}

// A frame left by an earlier capture must never pass for this one, and a
// grab that wrote nothing must never cost the user an existing file.
bool TSettingWnd::SaveGrabbedFrame(const AnsiString& name) {
    // Removes any temp file left from before. If it still exists, the grab could not be told apart
    // from that old frame, so the capture gives up.
    DeleteFile(kTempFile);
    if (FileExists(kTempFile)) return false;
    // The grab's own result is not checked; whether the temp file now exists decides success.
    BoardDll->GrabToFile(kTempFile);
    if (FileExists(kTempFile) && MoveFileReplacing(kTempFile, name)) return true;
    // A grab that could not be moved is removed, so the next capture starts without it.
    DeleteFile(kTempFile);
    return false;
}

void TSettingWnd::SaveRadio1Click(TObject*) {
    // Saving to RAM has no file, so the name and numbering controls are switched off.
    FileNameEdit->SetEnabled(false);
    FileNameMake->SetEnabled(false);
    FileNameNumber->SetEnabled(false);
    ResetBtn->SetEnabled(false);
}

void TSettingWnd::SaveRadio2Click(TObject*) {
    FileNameEdit->SetEnabled(true);
    FileNameMake->SetEnabled(true);
    FileNameNumber->SetEnabled(true);
    ResetBtn->SetEnabled(true);
}

// A fresh chooser each time; it writes the new name itself on OK.
void TSettingWnd::DirectryBtnClick(TObject*) {
    // The unique_ptr destroys the chooser when this returns, after the modal dialog closes.
    std::unique_ptr<TFolderWnd> chooser(Create<TFolderWnd>(this));
    chooser->ShowModal();
}

void TSettingWnd::FileNameMakeClick(TObject*) {
    bool ticked = FileNameMake->Checked();
    // The number edit and Reset follow the checkbox, so they are usable only while numbering is
    // on.
    FileNameNumber->SetEnabled(ticked);
    ResetBtn->SetEnabled(ticked);
}

void TSettingWnd::FileNameNumberExit(TObject*) {
    // The text is turned into a number, kept in range by FileNumberInRange and stored for the
    // settings file. The edit is then rewritten so it shows the value actually used.
    int number = FileNumberInRange(LeadingInteger(FileNameNumber->Text(), 0));
    DisplayWnd->fileNumber = number;
    FileNameNumber->SetText(FileNumberText(number));
}

void TSettingWnd::ResetBtnClick(TObject*) {
    // Resets both the edit and the stored number, so the next numbered capture uses the first
    // number.
    FileNameNumber->SetText(FileNumberText(kFirstFileNumber));
    DisplayWnd->fileNumber = kFirstFileNumber;
}

void TSettingWnd::FormatComboChange(TObject*) {
    // The board switches format at once, and the index is stored for the settings file.
    BoardDll->SetFrameFormat(FormatCombo->ItemIndex());
    DisplayWnd->saveFormat = FormatCombo->ItemIndex();
}
