// SPDX-License-Identifier: MIT
#include "vcl/backend.h"
#include "vcl/forms.h"
#include "vcl/stdctrls.h"

#include <algorithm>

namespace vcl {

// The global screen; AfterConstruction reads its PixelsPerInch, Width and Height.
TScreen Screen;

namespace {

// Border and caption sizes used to convert between client size and window size.
constexpr int kDialogFrame = 3;
constexpr int kThinBorder = 1;
constexpr int kCaptionHeight = 19;

// Multiplies in 64 bits before dividing so large values do not overflow, and truncates toward
// zero; for example, Scale(75, 120, 96) = 9000 / 96 = 93.
int Scale(int value, int to, int from) { return static_cast<int>(static_cast<long long>(value) * to / from); }

// Scales the position, size and font height of every child, recursing into containers.
void ScaleChildren(TWinControl& parent, int to, int from) {
    for (TControl* child : parent.Controls()) {
        child->SetBounds(Scale(child->Left(), to, from), Scale(child->Top(), to, from), Scale(child->Width(), to, from),
                         Scale(child->Height(), to, from));
        child->Font.Height = Scale(child->Font.Height, to, from);
        if (auto* container = dynamic_cast<TWinControl*>(child)) ScaleChildren(*container, to, from);
    }
}

// Depth first: siblings are sorted by TabOrder, and each is followed by its own descendants. The
// sort is stable, so equal TabOrders keep list order.
void CollectTabOrder(const TWinControl& parent, std::vector<TWinControl*>& list) {
    std::vector<TWinControl*> children;
    for (TControl* child : parent.Controls())
        if (auto* win = dynamic_cast<TWinControl*>(child)) children.push_back(win);
    std::stable_sort(children.begin(), children.end(),
                     [](const TWinControl* a, const TWinControl* b) { return a->TabOrder < b->TabOrder; });
    for (TWinControl* child : children) {
        list.push_back(child);
        CollectTabOrder(*child, list);
    }
}

// The first button that matches and can take focus, in depth-first order of the control tree.
template <class Predicate>
TButton* FindButton(const TWinControl& parent, Predicate wanted) {
    for (TControl* child : parent.Controls()) {
        if (auto* button = dynamic_cast<TButton*>(child); button && wanted(*button) && button->CanFocus())
            return button;
        if (auto* container = dynamic_cast<TWinControl*>(child))
            if (TButton* found = FindButton(*container, wanted)) return found;
    }
    return nullptr;
}

}  // namespace

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) {
    // Window procedure: an exception from Dispatch is shown through Application, and the message's
    // Result (0 unless a handler set it) is returned.
    handle_ = win::CreateWindowHandle([this](UINT msg, WPARAM wParam, LPARAM lParam) {
        TMessage message{msg, wParam, lParam, 0};
        try {
            Dispatch(message);
        } catch (const std::exception& error) {
            Application->HandleException(error);
        }
        return message.Result;
    });
    // Forms start hidden until Show or ShowModal.
    SetVisible(false);
}

TForm::~TForm() {
    // Owned components are destroyed while this object is still a TForm, so their destructors'
    // ParentForm and Forget calls can reach it; the window handle goes afterwards.
    DestroyComponents();
    win::DestroyWindowHandle(handle_);
}

void TForm::SetClientWidth(int width) {
    // Window width is the client width plus one frame on each side; with a frame of 3, a client
    // width of 200 gives 206.
    SetBounds(Left(), Top(), win::ClampWindowSide(width) + 2 * FrameSize(), Height());
}

void TForm::SetClientHeight(int height) {
    // Height also adds the caption bar; with a frame of 3 and a caption of 19, a client height of
    // 100 gives 125.
    SetBounds(Left(), Top(), Width(), win::ClampWindowSide(height) + 2 * FrameSize() + CaptionHeight());
}

void TForm::SetBounds(int left, int top, int width, int height) {
    TWinControl::SetBounds(left, top, width, height);
    // Keeps the window's client area in step with the new bounds.
    win::SetClientSize(handle_, ClientWidth(), ClientHeight());
}

void TForm::CreateParams(TCreateParams& Params) {
    Params.Caption = Caption();
    // bsNone gives a bare popup; any other border style gives a caption and a system menu.
    Params.Style = BorderStyle == bsNone ? WS_POPUP : WS_CAPTION | WS_SYSMENU;
}

// Derived from the style CreateParams produces, so a subclass overriding CreateParams changes the
// frame that the client-size setters use. The const_cast is needed because CreateParams is not
// const.
int TForm::FrameSize() const {
    TCreateParams params;
    const_cast<TForm*>(this)->CreateParams(params);
    if (params.Style & WS_DLGFRAME) return kDialogFrame;
    return params.Style & WS_BORDER ? kThinBorder : 0;
}

int TForm::CaptionHeight() const {
    TCreateParams params;
    const_cast<TForm*>(this)->CreateParams(params);
    // Every bit of WS_CAPTION must be present to count a caption bar.
    return (params.Style & WS_CAPTION) == WS_CAPTION ? kCaptionHeight : 0;
}

void TForm::SetVisible(bool visible) {
    // Shows or hides the window only on an actual change.
    if (visible == Visible()) return;
    TWinControl::SetVisible(visible);
    ShowWindow(handle_, visible ? SW_SHOW : SW_HIDE);
}

void TForm::Close() {
    // In a modal form, Close only sets ModalResult, and ShowModal's loop then runs OnClose.
    if (modal_) {
        ModalResult = mrCancel;
        return;
    }
    // OnClose may change caHide to caNone to refuse. Closing the main form terminates the
    // application; any other form is hidden.
    TCloseAction action = caHide;
    if (OnClose) OnClose(this, action);
    if (action == caNone) return;
    if (Application->MainForm() == this)
        Application->Terminate();
    else
        Hide();
}

// Runs its own message loop until ModalResult is set and OnClose does not refuse. Termination, a
// pending end request or running out of input turns the result into mrCancel. A caNone from
// OnClose resets ModalResult and the loop continues.
TModalResult TForm::ShowModal() {
    modal_ = true;
    ModalResult = mrNone;
    Show();
    while (true) {
        if (ModalResult == mrNone &&
            (Application->Terminated() || Application->EndPending() || !Application->HandleMessage()))
            ModalResult = mrCancel;
        if (ModalResult == mrNone) continue;
        TCloseAction action = caHide;
        if (OnClose) OnClose(this, action);
        if (action != caNone) break;
        ModalResult = mrNone;
    }
    Hide();
    modal_ = false;
    return ModalResult;
}

// Refocusing the same control fires no events. A control that cannot take focus is refused before
// any event. OnExit of the old control runs before active_ changes, and OnEnter of the new one
// after.
void TForm::FocusControl(TWinControl* control) {
    if (control == active_) return;
    if (control && !control->CanFocus()) throw Exception("Cannot focus a disabled or invisible window");
    TWinControl* old = active_;
    if (old && old->OnExit) old->OnExit(old);
    active_ = control;
    Changed(TChange::Focus);
    if (control && control->OnEnter) control->OnEnter(control);
}

void TForm::Forget(TControl* control) {
    if (active_ == control) active_ = nullptr;
}

// Cycles through the focusable tab stops and wraps around: with the order A, B, C, forward from C
// gives A and backward from A gives C. A current control not in the list, such as null, gives the
// first control going forward and the last going backward.
TWinControl* TForm::FindNextControl(TWinControl* current, bool forward) const {
    std::vector<TWinControl*> order;
    CollectTabOrder(*this, order);
    std::erase_if(order, [](TWinControl* c) { return !c->TabStop || !c->CanFocus(); });
    if (order.empty()) return nullptr;
    auto at = std::find(order.begin(), order.end(), current);
    if (at == order.end()) return forward ? order.front() : order.back();
    std::size_t index = static_cast<std::size_t>(at - order.begin());
    std::size_t count = order.size();
    return order[forward ? (index + 1) % count : (index + count - 1) % count];
}

void TForm::SelectNext(bool forward) {
    if (TWinControl* next = FindNextControl(active_, forward)) FocusControl(next);
}

TButton* TForm::DefaultButton() const {
    return FindButton(*this, [](const TButton& b) { return b.Default; });
}

TButton* TForm::CancelButton() const {
    return FindButton(*this, [](const TButton& b) { return b.Cancel; });
}

// Enter clicks the focused button, or else the default button; Escape clicks the cancel button;
// Tab and ShiftTab move the focus.
void TForm::KeyPress(TKey key) {
    switch (key) {
        case TKey::Enter:
            if (auto* focused = dynamic_cast<TButton*>(active_))
                focused->Click();
            else if (TButton* button = DefaultButton())
                button->Click();
            break;
        case TKey::Escape:
            if (TButton* button = CancelButton()) button->Click();
            break;
        case TKey::Tab:
        case TKey::ShiftTab:
            SelectNext(key == TKey::Tab);
            break;
    }
}

// Scales once from the design DPI to the screen DPI, then records the screen value so scaling is
// not repeated. At 96 to 120, a client width of 400 becomes 500; going through SetClientWidth
// leaves the frame unscaled.
void TForm::AfterConstruction() {
    if (PixelsPerInch != Screen.PixelsPerInch) {
        int to = Screen.PixelsPerInch, from = PixelsPerInch;
        ScaleChildren(*this, to, from);
        Font.Height = Scale(Font.Height, to, from);
        SetClientWidth(Scale(ClientWidth(), to, from));
        SetClientHeight(Scale(ClientHeight(), to, from));
        PixelsPerInch = to;
    }
    // Centering uses the window size after scaling.
    if (Position == poScreenCenter) SetBounds((Screen.Width - Width()) / 2, (Screen.Height - Height()) / 2, Width(), Height());
    if (!OnCreate) return;
    // An exception from OnCreate is shown instead of escaping construction.
    try {
        OnCreate(this);
    } catch (const std::exception& error) {
        Application->HandleException(error);
    }
}

void TForm::Dispatch(TMessage& Message) { DefaultHandler(Message); }

void TForm::DefaultHandler(TMessage& Message) {
    // WM_CLOSE goes through Close, so OnClose and the modal rules apply.
    if (Message.Msg == WM_CLOSE) Close();
}

TApplication::TApplication() : TComponent(nullptr) {
    CurrentBackend();  // installs the headless backend unless a screen is set
    // The application's own window ignores every message and returns 0.
    handle_ = win::CreateWindowHandle([](UINT, WPARAM, LPARAM) { return LRESULT{0}; });
    ShowWindow(handle_, SW_SHOW);
    // The title is the executable's file name without its extension; for example,
    // "/opt/app/editor.bin" gives "editor".
    Title = ChangeFileExt(ExtractFileName(ExeName()), "");
}

TApplication::~TApplication() {
    win::StopWatchingEndRequests();
    DestroyComponents();
    win::DestroyWindowHandle(handle_);
}

void TApplication::Adopt(TForm* form) {
    // The first form adopted becomes the main form; later forms do not replace it.
    if (!mainForm_) mainForm_ = form;
}

void TApplication::Initialize() {
    endHandled_ = false;
    win::WatchEndRequests();
}

// Shows the main form and loops until terminated, handling a pending end request once and
// otherwise one message or script step. When HandleMessage reports that no input will come, the
// loop ends.
void TApplication::Run() {
    running_ = true;
    if (mainForm_) mainForm_->Show();
    while (!terminated_) {
        if (EndPending())
            HandleEndRequest();
        else if (!HandleMessage())
            terminated_ = true;
    }
    running_ = false;
    win::StopWatchingEndRequests();
}

// True only until the request has been handled once.
bool TApplication::EndPending() const { return !endHandled_ && win::EndRequested(); }

void TApplication::HandleEndRequest() {
    // Does nothing outside Run or after the first request.
    if (!running_ || endHandled_) return;
    endHandled_ = true;
    // As the user's "close" would: what the form's close raises is shown.
    if (mainForm_)
        DispatchUserAction([this] { mainForm_->Close(); });
    else
        Terminate();
}

void TApplication::ProcessMessages() { win::DispatchPostedMessages(); }

bool TApplication::HandleMessage() {
    // Posted messages come first; only when none is waiting does the backend supply input, and its
    // false means none will come.
    if (win::DispatchPostedMessages() > 0) return true;
    return CurrentBackend().WaitForInput();
}

AnsiString TApplication::ExeName() const { return win::ExecutablePath(); }

void TApplication::SetExeName(const AnsiString& path) {
    win::SetExecutablePath(path);
    Title = ChangeFileExt(ExtractFileName(path), "");
}

void TApplication::DispatchUserAction(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        HandleException(error);
    }
}

void TApplication::HandleException(const std::exception& error) { ShowException(error); }

void TApplication::ShowException(const std::exception& error) {
    MessageBoxA(nullptr, error.what(), Title.c_str(), MB_OK | MB_ICONSTOP);
}

// Created during static initialization and deleted by ApplicationEnd when the program ends.
TApplication* Application = new TApplication;

namespace {
// The application and its forms end with the program.
struct ApplicationEnd {
    ~ApplicationEnd() {
        delete Application;
        Application = nullptr;
    }
} applicationEnd;
}  // namespace

// Replaces the application with a fresh one, and the forms the old one owns are destroyed with it.
void ResetApplication() {
    delete Application;
    Application = new TApplication;
}

// The box is titled with the application's title.
void ShowMessage(const AnsiString& text) { MessageBoxA(nullptr, text.c_str(), Application->Title.c_str(), MB_OK); }

}  // namespace vcl
