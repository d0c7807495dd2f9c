// SPDX-License-Identifier: MIT
#include "simulator.h"

namespace sim {

namespace {
// Empties the backend's script and what it recorded, so one test's boxes, popups and errors do not
// reach the next.
void Clear() {
    auto& headless = vcl::Headless();
    headless.ClearScript();
    headless.Boxes.clear();
    headless.Popups.clear();
    headless.ScriptErrors.clear();
}
}  // namespace

// The backend is made current before it is cleared.
Simulator::Simulator() {
    vcl::SetBackend(&vcl::Headless());
    Clear();
}

Simulator::~Simulator() { Clear(); }

void Simulator::Drag(vcl::TScrollBar& bar, std::initializer_list<int> positions) {
    for (int position : positions) vcl::input::Scroll(bar, position);
}

// On a refused press no messages are processed; otherwise the queue is pumped so the handler has
// run before this returns.
bool Simulator::PressTrayIcon(unsigned id, unsigned buttonMessage) {
    if (!win::PressTrayIcon(id, buttonMessage)) return false;
    vcl::Application->ProcessMessages();
    return true;
}

std::vector<std::string> Simulator::BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : backend().Boxes) texts.push_back(box.text);
    return texts;
}

}  // namespace sim
