// SPDX-License-Identifier: MIT
// A borderless live window as the display window is: its frame, the board's
// surface in its client area, its mouse, its menu; and what the system API
// shows: message boxes, notification icons, the cursor, the screen.
#include "sample_form.h"

#include "vcl/menus.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <thread>

using namespace vcl;
using Log = std::vector<std::string>;

namespace {

// A message number above WM_USER, so LiveWindow::Dispatch records it.
constexpr UINT WM_TESTNOTIFY = WM_USER + 9;
// The colour the tests expect where nothing has been painted, in 24-bit form to match pixels
// masked with 0xFFFFFF.
constexpr QRgb kDesktop = 0x3A6EA5;

// Point("Down", 10, 20) gives "Down:10,20".
std::string Point(const char* what, int x, int y) { return std::string(what) + ":" + IntToStr(x) + "," + IntToStr(y); }

class LiveWindow : public TForm {
public:
    // With the WS_DLGFRAME style added in CreateParams, the 320 x 240 client area placed at 60, 40
    // is expected in a 326 x 246 peer, with a 3-pixel frame on each side.
    explicit LiveWindow(TComponent* owner) : TForm(owner) {
        SetCaption("Live");
        BorderStyle = bsNone;
        FormStyle = fsStayOnTop;
        Color = clBackground;
        Cursor = crCross;
        PixelsPerInch = Screen.PixelsPerInch;
        SetBounds(60, 40, 0, 0);
        SetClientWidth(320);
        SetClientHeight(240);
        Menu = new TPopupMenu(this);
        Menu->Add("Show", "表示", [this](TObject*) { Events.push_back("Show.Click"); });
        Menu->Add("N1", "-");
        Menu->Add("Quit", "終了", [this](TObject*) { Events.push_back("Quit.Click"); });
        // A left press starts a drag and keeps the press point in client coordinates. A right
        // press opens the menu at the form's Left and Top plus the point: a form at 60, 40 pressed
        // at 100, 80 pops up at 160, 120.
        OnMouseDown = [this](TObject*, TMouseButton button, int x, int y) {
            Events.push_back(Point(button == mbLeft ? "Down" : button == mbRight ? "RightDown" : "MiddleDown", x, y));
            if (button == mbLeft) {
                dragging = true;
                dragX = x;
                dragY = y;
            }
            if (button == mbRight) Menu->Popup(Left() + x, Top() + y);
        };
        // Every move is logged, but the window moves only during a drag, by the cursor's offset
        // from the grab point. A grab at 10, 20 followed by a move to 30, 25 shifts the form by
        // 20, 5, from 60, 40 to 80, 45.
        OnMouseMove = [this](TObject*, int x, int y) {
            Events.push_back(Point("Move", x, y));
            if (!dragging) return;
            SetLeft(Left() + x - dragX);
            SetTop(Top() + y - dragY);
        };
        // Only the left release ends a drag; any other button's release is logged as "OtherUp".
        OnMouseUp = [this](TObject*, TMouseButton button, int x, int y) {
            Events.push_back(Point(button == mbLeft ? "Up" : "OtherUp", x, y));
            if (button == mbLeft) dragging = false;
        };
        OnDblClick = [this](TObject*) { Events.push_back("DblClick"); };
    }

    // Adds a dialog frame to the style TForm chooses, so the borderless window still has the frame
    // the first test measures.
    void CreateParams(TCreateParams& params) override {
        TForm::CreateParams(params);
        params.Style |= WS_DLGFRAME;
    }

    // Messages from WM_USER up are recorded with their LParam before TForm sees them, so they are
    // logged even if TForm handles them.
    void Dispatch(TMessage& message) override {
        if (message.Msg >= WM_USER) Messages.push_back({message.Msg, message.LParam});
        TForm::Dispatch(message);
    }

    TPopupMenu* Menu;
    Log Events;
    std::vector<std::pair<UINT, LPARAM>> Messages;
    bool dragging = false;
    int dragX = 0, dragY = 0;
};

std::unique_ptr<LiveWindow> ShowLiveWindow() {
    std::unique_ptr<LiveWindow> window(Create<LiveWindow>(Application));
    window->Show();
    return window;
}

// Paints a picture of 2 x 2 colours, stretched over the rectangle.
void PaintQuarters(HWND window, std::array<std::uint32_t, 4> topLeftFirst, int width, int height) {
    // A height of -2 makes the DIB top-down, so the array runs top-left, top-right, bottom-left,
    // bottom-right. Each 32-bit BI_RGB pixel reads as 0x00RRGGBB.
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HDC dc = GetDC(window);
    // Stretches the 2 x 2 source over width x height from the client origin; for 320 x 200, each
    // colour covers one 160 x 100 quarter.
    StretchDIBits(dc, 0, 0, width, height, 0, 0, 2, 2, topLeftFirst.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    ReleaseDC(window, dc);
}

// Drops alpha so the result compares with 24-bit constants.
QRgb ShownAt(QWidget* widget, int x, int y) { return widget->grab().toImage().pixel(x, y) & 0xFFFFFF; }

TEST(LiveWindow, IsFramelessOnTopWithItsOwnFrameAroundTheClientArea) {
    auto form = ShowLiveWindow();
    QWidget* window = vcl::qt::PeerWidget(*form);
    QWidget* client = vcl::qt::ClientAreaWidget(*form);
    EXPECT_EQ(window->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    // 326 = 320 + 2 x 3 and 246 = 240 + 2 x 3, which places the client area at 3, 3.
    EXPECT_EQ(window->geometry(), QRect(60, 40, 326, 246));
    EXPECT_EQ(client->geometry(), QRect(3, 3, 320, 240));
    EXPECT_EQ(window->cursor().shape(), Qt::CrossCursor);
    // Nothing painted yet: the desktop's colour inside a frame of another.
    EXPECT_EQ(ShownAt(window, 100, 100), kDesktop);
    // Both points lie in the 3-pixel frame, one in the corner and one on the left edge.
    EXPECT_NE(ShownAt(window, 0, 0), kDesktop);
    EXPECT_NE(ShownAt(window, 2, 120), kDesktop);
}

TEST(LiveWindow, AWindowLargerThanTheDesktopIsShownNoLargerThanIt) {
    auto form = ShowLiveWindow();
    // The largest int as the width: the form clamps its own Width to kMaxWindowSide, while the
    // peer stays within the desktop.
    form->SetClientWidth(2147483647);
    form->SetClientHeight(100000);
    QWidget* window = vcl::qt::PeerWidget(*form);
    QSize desktop = QGuiApplication::primaryScreen()->virtualSize();
    EXPECT_EQ(form->Width(), win::kMaxWindowSide) << "the form keeps its own size";
    EXPECT_LE(window->width(), desktop.width());
    EXPECT_LE(window->height(), desktop.height());
    form->SetClientWidth(200);
    form->SetClientHeight(100);
    // Once the size is back within range, the peer follows the model again: 200 + 6 by 100 + 6.
    EXPECT_EQ(window->size(), QSize(206, 106));
}

TEST(LiveWindow, ClientAreaShowsWhatWasPaintedIntoItsSurface) {
    auto form = ShowLiveWindow();
    QWidget* client = vcl::qt::ClientAreaWidget(*form);
    PaintQuarters(form->Handle(), {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}, 320, 200);
    QImage shown = client->grab().toImage();
    // With 320 x 200 painted, the quarters split at x 160 and y 100, so each probe falls in a
    // different quarter.
    EXPECT_EQ(shown.pixel(40, 30) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(shown.pixel(280, 30) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(shown.pixel(40, 190) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(shown.pixel(280, 190) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(shown.pixel(160, 230) & 0xFFFFFF, kDesktop);  // below the painted rows

    // A new size clears the surface until the board paints again.
    form->SetClientWidth(160);
    // Only the width changed, so the height stays at 240.
    EXPECT_EQ(client->size(), QSize(160, 240));
    EXPECT_EQ(ShownAt(client, 40, 30), kDesktop);
}

TEST(LiveWindow, APaintFromAnotherThreadRepaintsTheWindow) {
    auto form = ShowLiveWindow();
    QWidget* client = vcl::qt::ClientAreaWidget(*form);
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    // Pending paints from Show are handled before the filter goes in, so any counted paint follows
    // the other thread's drawing.
    QCoreApplication::processEvents();
    client->installEventFilter(&counter);
    std::thread board([&] {
        for (std::uint32_t shade = 0; shade < 40; ++shade)
            PaintQuarters(form->Handle(), {shade, shade, shade, 0xFFFF00}, 320, 240);
    });
    board.join();
    QElapsedTimer waited;
    waited.start();
    while (counter.paints == 0 && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    client->removeEventFilter(&counter);
    // At least one paint is required, not 40, because the forty draws may be merged into fewer
    // repaints.
    EXPECT_GE(counter.paints, 1);
    // The point 300, 200 lies in the bottom-right quarter, which every pass paints yellow.
    EXPECT_EQ(ShownAt(client, 300, 200), 0xFFFF00u);
}

TEST(LiveWindow, MouseOnTheClientAreaIsTheFormsMouse) {
    auto form = ShowLiveWindow();
    QWidget* client = vcl::qt::ClientAreaWidget(*form);
    QTest::mousePress(client, Qt::LeftButton, {}, QPoint(10, 20));
    QTest::mouseMove(client, QPoint(30, 25));
    // The window moved with the cursor, so the cursor is over the grabbed point again.
    QTest::mouseRelease(client, Qt::LeftButton, {}, QPoint(10, 20));
    EXPECT_EQ(form->Events, Log({"Down:10,20", "Move:30,25", "Up:10,20"}));
    // The dragged window followed the model, keeping the grabbed point under the cursor.
    EXPECT_EQ(QPoint(form->Left(), form->Top()), QPoint(80, 45));
    EXPECT_EQ(vcl::qt::PeerWidget(*form)->pos(), QPoint(80, 45));

    form->Events.clear();
    // The middle button neither drags nor opens the menu; its release is logged as "OtherUp".
    QTest::mousePress(client, Qt::MiddleButton, {}, QPoint(5, 6));
    QTest::mouseRelease(client, Qt::MiddleButton, {}, QPoint(5, 6));
    EXPECT_EQ(form->Events, Log({"MiddleDown:5,6", "OtherUp:5,6"}));
}

TEST(LiveWindow, ADoubleClickRunsOnceAndMovesNothing) {
    auto form = ShowLiveWindow();
    QWidget* client = vcl::qt::ClientAreaWidget(*form);
    QTest::mousePress(client, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseRelease(client, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseDClick(client, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseRelease(client, Qt::LeftButton, {}, QPoint(50, 50));
    // As the simulator's double click: the second press is the double click and a down.
    EXPECT_EQ(form->Events, Log({"Down:50,50", "Up:50,50", "DblClick", "Down:50,50", "Up:50,50"}));
    EXPECT_FALSE(form->dragging);
    // No move came between press and release, so the window stays at its starting 60, 40.
    EXPECT_EQ(vcl::qt::PeerWidget(*form)->pos(), QPoint(60, 40));
}

TEST(LiveWindow, ARightPressPopsUpTheMenuModally) {
    auto form = ShowLiveWindow();
    QWidget* client = vcl::qt::ClientAreaWidget(*form);
    QStringList entries;
    QPoint shownAt;
    // The answerer must exist before the press, because the right press runs the menu modally and
    // returns only after the menu closes.
    screen_test::MenuAnswerer choose([&](QMenu& menu) {
        for (QAction* action : menu.actions()) entries << (action->isSeparator() ? "-" : action->text());
        shownAt = menu.pos();
        screen_test::ChooseEntry(menu, "終了");
    });
    QTest::mousePress(client, Qt::RightButton, {}, QPoint(100, 80));
    ASSERT_TRUE(choose.Answered());
    EXPECT_EQ(entries, QStringList({"表示", "-", "終了"}));
    // The menu opens at the form's position plus the press point, not at the client area's inner
    // corner.
    EXPECT_EQ(shownAt, QPoint(60 + 100, 40 + 80));
    EXPECT_EQ(form->Events, Log({"RightDown:100,80", "Quit.Click"}));

    form->Events.clear();
    // Escape closes the menu without an action, so only the press is logged.
    screen_test::MenuAnswerer dismiss([](QMenu& menu) { QTest::keyClick(&menu, Qt::Key_Escape); });
    QTest::mousePress(client, Qt::RightButton, {}, QPoint(100, 80));
    ASSERT_TRUE(dismiss.Answered());
    EXPECT_EQ(form->Events, Log({"RightDown:100,80"}));
}

TEST(SystemApi, MessageBoxesAreModalBoxesWithTheirAnswers) {
    struct Case {
        UINT type;
        int press;
        int answer;
        QMessageBox::Icon icon;
    };
    for (const Case& c : std::initializer_list<Case>{{MB_OK, QMessageBox::Ok, IDOK, QMessageBox::NoIcon},
                                                      {MB_OKCANCEL | MB_ICONERROR, QMessageBox::Cancel, IDCANCEL,
                                                       QMessageBox::Critical},
                                                      {MB_OKCANCEL, QMessageBox::Ok, IDOK, QMessageBox::NoIcon}}) {
        SCOPED_TRACE(c.type);
        // The icon starts as Warning, which no case expects, so a box that was never seen fails
        // the icon check.
        QMessageBox::Icon icon = QMessageBox::Warning;
        // Polls every 2 ms while MessageBoxA blocks, keeping the icon of whichever message box is
        // up.
        QTimer look;
        look.setInterval(2);
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) icon = box->icon();
        });
        look.start();
        screen_test::BoxAnswerer answers(c.press);
        EXPECT_EQ(MessageBoxA(nullptr, "設定ファイルに書き込めませんでした", "DUVEZ", c.type), c.answer);
        EXPECT_EQ(answers.Texts, Log({"設定ファイルに書き込めませんでした"}));
        EXPECT_EQ(answers.Captions, Log({"DUVEZ"}));
        EXPECT_EQ(icon, c.icon);
    }
}

TEST(SystemApi, NotificationIconsShowAndReportPresses) {
    auto form = ShowLiveWindow();
    // Icons live as long as the program, as its own icon does.
    static HICON icon = [] {
        std::array<std::uint32_t, 256> pixels{};
        // Only the top-left pixel is opaque; the other 255 stay zero and so are transparent, which
        // the pixel checks below rely on.
        pixels[0] = 0xFFFF0000;
        return win::CreateIconFromPixels(16, 16, pixels.data());
    }();
    NOTIFYICONDATAA data{};
    data.cbSize = NOTIFYICONDATA_V1_SIZE;
    data.hWnd = form->Handle();
    data.uID = 77;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = WM_TESTNOTIFY;
    data.hIcon = icon;
    std::strcpy(data.szTip, "DUVEZ");
    // The icon is keyed by the window handle and uID 77; MODIFY and DELETE below use the same
    // pair.
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));

    std::vector<QSystemTrayIcon*> shown = vcl::qt::NotificationIcons();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->toolTip(), "DUVEZ");
    EXPECT_EQ(shown[0]->icon().pixmap(16, 16).toImage().pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(shown[0]->icon().pixmap(16, 16).toImage().pixel(1, 0) >> 24, 0u);

    for (auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::Context,
                        QSystemTrayIcon::MiddleClick})
        emit shown[0]->activated(reason);
    // The activations post messages, so they must be handled before Messages is checked.
    Application->ProcessMessages();
    using Message = std::pair<UINT, LPARAM>;
    // Of the four activations, only Trigger and Context reach the window, as left and right
    // presses; DoubleClick and MiddleClick post nothing. Each message uses the callback number,
    // and LParam carries the mouse message.
    EXPECT_EQ(form->Messages, (std::vector<Message>{{WM_TESTNOTIFY, WM_LBUTTONDOWN}, {WM_TESTNOTIFY, WM_RBUTTONDOWN}}));

    std::strcpy(data.szTip, "renamed");
    // With only NIF_TIP set, MODIFY changes the tooltip and leaves the icon and callback as they
    // are.
    data.uFlags = NIF_TIP;
    Shell_NotifyIconA(NIM_MODIFY, &data);
    EXPECT_EQ(vcl::qt::NotificationIcons().at(0)->toolTip(), "renamed");
    Shell_NotifyIconA(NIM_DELETE, &data);
    EXPECT_TRUE(vcl::qt::NotificationIcons().empty());
}

TEST(SystemApi, APostFromAnotherThreadWakesTheWaitingLoop) {
    auto form = ShowLiveWindow();
    bool gaveUp = false;
    // This timer bounds the wait to 5 s, and its timeout also wakes HandleMessage, so the loop
    // cannot block forever.
    QTimer::singleShot(5000, [&] { gaveUp = true; });
    std::thread poster([&] {
        // The 50 ms delay lets the main thread reach HandleMessage and wait there before the post
        // arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        PostMessageA(form->Handle(), WM_TESTNOTIFY, 0, 5);
    });
    while (form->Messages.empty() && !gaveUp) Application->HandleMessage();
    poster.join();
    EXPECT_FALSE(gaveUp);
    EXPECT_EQ(form->Messages.size(), 1u);
}

TEST(SystemApi, CursorAndScreenAreTheDisplays) {
    QCursor::setPos(123, 45);
    POINT at{};
    ASSERT_TRUE(GetCursorPos(&at));
    EXPECT_EQ(QPoint(at.x, at.y), QCursor::pos());
    EXPECT_EQ(QPoint(at.x, at.y), QPoint(123, 45));

    QScreen* screen = QGuiApplication::primaryScreen();
    EXPECT_EQ(Screen.Width, screen->geometry().width());
    EXPECT_EQ(Screen.Height, screen->geometry().height());
    // The screen reports logical DPI as a real number, rounded to an integer here; 96.0 gives 96.
    EXPECT_EQ(Screen.PixelsPerInch, qRound(screen->logicalDotsPerInch()));
}

}  // namespace
