#include "view/KeyDispatch.hpp"

#include "view/ViewState.hpp"

namespace trelvo {

namespace {
constexpr int kZoomIn = 2000, kZoomOut = 2001, kZoomOpt = 2002;
constexpr int kMoveNorth = 2003, kMoveEast = 2004, kMoveWest = 2005, kMoveSouth = 2006;
constexpr int kMovingMap = 2010, kStaticMap = 2011, kNextWp = 2013, kLastWp = 2804;
constexpr int kHsi = 2014, kHorizon = 2840, kApproachChart = 2015, kLookMinus = 128, kLookPlus = 129;

// A key code of 0 is unassigned and never matches.
bool Is(int vk, int code) { return code != 0 && vk == code; }
}  // namespace

int KeyDownAction(const SetupStore& k, int mode, bool horizon, int vk, bool warningsShown) {
    // The rocker keys come first, so settings sharing their codes never act on key down.
    if (Is(vk, k.rkUp)) return kZoomOut;
    if (Is(vk, k.rkDown)) return kZoomIn;
    if (mode == MovingMap) {
        // With the attitude display the rocker sets QNH (the look commands then do that).
        if (Is(vk, k.rkRight)) return horizon ? kLookPlus : kNextWp;
        if (Is(vk, k.rkLeft)) return horizon ? kLookMinus : kLastWp;
    }
    if (warningsShown && Is(vk, k.softKeyV[kSoftKeyCount - 1])) return kKeyAcknowledge;
    if (Is(vk, k.keyZoomOut)) return kZoomOut;
    if (Is(vk, k.keyZoomIn)) return kZoomIn;
    if (Is(vk, k.keyZoomOpt)) return kZoomOpt;
    if (Is(vk, k.keyNorth)) return kMoveNorth;
    if (Is(vk, k.keySouth)) return kMoveSouth;
    if (Is(vk, k.keyWest)) return kMoveWest;
    if (Is(vk, k.keyEast)) return kMoveEast;
    if (Is(vk, k.keyApChart)) return mode == StaticMap ? kKeyApproachChartReset : kKeyDisplayCycle;
    return kKeyUnhandled;
}

int KeyUpAction(const SetupStore& k, int mode, bool horizon, int vk) {
    // A key that sends both a down and an up message zooms twice.
    if (Is(vk, k.keyZoomOut)) return kZoomOut;
    if (Is(vk, k.keyZoomIn)) return kZoomIn;
    if (Is(vk, k.keyApChart)) return mode == StaticMap ? kKeyApproachChartReset : kApproachChart;
    if (Is(vk, k.keyMenu)) return kKeyPdaMenu;
    if (Is(vk, k.keyHorizont)) return kHorizon;
    if (horizon) return kKeyUnhandled;
    if (mode == MovingMap) {
        if (Is(vk, k.keyMode)) return kStaticMap;
        if (Is(vk, k.keyHsi)) return kHsi;
        // A waypoint key that is also a rocker key has stepped on key down already: one step
        // per press.
        if (Is(vk, k.keyNextWp) && !Is(vk, k.rkRight)) return kNextWp;
        if (Is(vk, k.keyLastWp) && !Is(vk, k.rkLeft)) return kLastWp;
        if (Is(vk, k.keyLookMinus)) return kLookMinus;
        if (Is(vk, k.keyLookPlus)) return kLookPlus;
    } else if (Is(vk, k.keyMode)) {
        return kMovingMap;
    }
    if (Is(vk, k.keyZoomOpt)) return kZoomOpt;
    return kKeyUnhandled;
}

}  // namespace trelvo
