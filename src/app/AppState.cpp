#include "app/AppState.hpp"

namespace trelvo {

std::atomic<int> PositionSource{kSimulation};
std::atomic<int> SimulationKind{kSimulationNone};

}  // namespace trelvo
