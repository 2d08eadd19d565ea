#include "app/AppState.hpp"

namespace trelvo {

namespace {
// A new view starts in simulation until the load pipeline opens the GPS port.
std::atomic<PositionSource> g_standIn{PositionSource::Simulation};
std::atomic<std::atomic<PositionSource>*> g_word{&g_standIn};
}  // namespace

std::atomic<int> SimulationKind{kSimulationNone};

int GetPositionSource() { return static_cast<int>(g_word.load()->load()); }

void SetPositionSource(int source) { g_word.load()->store(static_cast<PositionSource>(source)); }

void BindPositionSource(std::atomic<PositionSource>* word) {
    const PositionSource current = g_word.load()->load();
    std::atomic<PositionSource>* target = word != nullptr ? word : &g_standIn;
    target->store(current);
    g_word.store(target);
}

}  // namespace trelvo
