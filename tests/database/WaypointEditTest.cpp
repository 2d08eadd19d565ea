/*
 * Tests the waypoint edit path: how choices on the edit page map to stored types, how a waypoint
 * becomes a text form and reads back in the plain and dialog layouts and in grid mode 1, and how
 * user points are stored, replaced and deleted through a WaypointDatabase. Each persistence test
 * works in a fresh test::TempDir. It writes with one database object, then opens a second one on
 * the same directory. The second one is opened with and without the cache file "Waypoints.db", so
 * the points must also come back from "User.pts" alone.
 */
#include "database/WaypointEdit.hpp"

#include "database/WaypointDatabase.hpp"
#include "database/WaypointReporter.hpp"
#include "foundation/GeoPos.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace trelvo {
namespace {

// Reporter for the database that keeps every shown message in order and drops progress texts.
struct QuietReporter : WaypointReporter {
    std::vector<std::string> messages;
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void Progress(const std::string&) override {}
};

TEST(WaypointEditTest, TypeChoicesOfThePage) {
    EXPECT_EQ(WaypointPageChoiceToType(0), 0);
    EXPECT_EQ(WaypointPageChoiceToType(1), 3);   // "Airfield"
    EXPECT_EQ(WaypointPageChoiceToType(15), 17); // "Misc. Point"
    // Choices 0 to 15 are the page's list, so 16 is one past the end and falls back to type 0
    // instead of failing.
    EXPECT_EQ(WaypointPageChoiceToType(16), 0);  // outside the list
    EXPECT_EQ(WaypointTypeToPageChoice(9), 7);   // "Airport"
    // Type 1 has no entry of its own on the page and maps to choice 0.
    EXPECT_EQ(WaypointTypeToPageChoice(1), 0);
    // The names come as one text separated by '|', so the first 24 characters hold the first two
    // names with their separators.
    EXPECT_EQ(AllWaypointTypeNames().substr(0, 24), "Userpoint|Begin Descend|");
}

TEST(WaypointEditTest, FormsReadBackTheSamePointAndBoundTheTexts) {
    Waypoint w = NewUserWaypoint(-33 * 3600000 - 1800000, -70 * 3600000 - 900000);  // 33.30 S, 70.15 W
    // The dialog keeps the hemispheres in the south and west flags and leaves the text unsigned,
    // while the plain form writes the letter into the text.
    for (bool dialog : {false, true}) {
        const WaypointForm f = FormFromWaypoint(w, 0, dialog);
        if (dialog) {
            EXPECT_EQ(f.latitude, "33.30.00");
            EXPECT_TRUE(f.south);
            EXPECT_TRUE(f.west);
        } else {
            EXPECT_EQ(f.latitude, "33.30.00 S");
        }
        // Reading the unchanged form must give back the exact integer position, with no rounding
        // loss.
        const Waypoint back = WaypointFromForm(f, w, 0, dialog);
        EXPECT_EQ(back.latitude, w.latitude) << dialog;
        EXPECT_EQ(back.longitude, w.longitude) << dialog;
    }
    WaypointForm f = FormFromWaypoint(w, 0, false);
    f.name = "Flugplatz Übersee-Süd & Chiemgau Ost";  // 36 characters
    f.locator = "ÄÖÜÄÖÜÄÖÜX";
    f.latitude = "47.5x";  // not understood: the latitude stays
    std::vector<std::string> problems;
    // Limits count characters, not bytes: 31 name characters end inside "Chiemgau", and the
    // locator keeps nine two-byte letters without splitting one. The latitude text that cannot be
    // read adds exactly one entry to problems and leaves w's latitude in place.
    const Waypoint back = WaypointFromForm(f, w, 0, false, &problems);
    EXPECT_EQ(back.name, "Flugplatz Übersee-Süd & Chiemga");
    EXPECT_EQ(back.locator, "ÄÖÜÄÖÜÄÖÜ");
    EXPECT_EQ(back.latitude, w.latitude);
    EXPECT_EQ(problems.size(), 1u);
    // The Swiss grid.
    const Waypoint bern = NewUserWaypoint(DegreesToMas(46.95), DegreesToMas(7.44));
    // The grid round trip goes through a projection, so a difference of up to 100 units is
    // accepted instead of exact equality.
    const Waypoint gridBack = WaypointFromForm(FormFromWaypoint(bern, 1, false), bern, 1, false);
    EXPECT_NEAR(gridBack.latitude, bern.latitude, 100);
    EXPECT_NEAR(gridBack.longitude, bern.longitude, 100);
}

// A new point stored through the user-point path is there after a restart, even when the cache
// is gone and "User.pts" is read again: its name with an umlaut, an ampersand, brackets and
// quotes reads back equal.
TEST(WaypointEditTest, NewAndEditedPointsSurviveARestart) {
    test::TempDir dir;
    QuietReporter reporter;
    const std::string name = "Müller & <Söhne> \"Alt\"";
    {
        WaypointDatabase db(dir.path(), &reporter);
        db.LoadWaypointCache();
        Waypoint w = NewUserWaypoint(DegreesToMas(48.5), DegreesToMas(9.25));
        w.name = name;
        w.frequency = 123.45;
        // std::nullopt as the index means the point is added, not replacing one.
        ASSERT_TRUE(StoreEditedWaypoint(db, std::nullopt, w));
        Waypoint other = NewUserWaypoint(DegreesToMas(48.0), DegreesToMas(9.0));
        other.name = "Aalen";
        ASSERT_TRUE(StoreEditedWaypoint(db, std::nullopt, other));
        ASSERT_EQ(db.Waypoints().front().name, "Aalen");  // sorted by name
        Waypoint changed = db.Waypoints().front();
        changed.locator = "AAL";
        // Index 0 replaces Aalen in place, so the count stays at two until the stale index below
        // appends a third.
        ASSERT_TRUE(StoreEditedWaypoint(db, 0, changed));
        ASSERT_TRUE(StoreEditedWaypoint(db, 99, changed));  // a stale index appends, never writes past the end
        EXPECT_EQ(db.Waypoints().size(), 3u);
    }
    // With the cache file gone, the next load has to take the points from the point files.
    std::filesystem::remove(dir.path() / "Waypoints.db");
    WaypointDatabase db(dir.path(), &reporter);
    // The test rebuilds whenever LoadWaypointCache returns true, treating that result as a request
    // to rebuild.
    if (db.LoadWaypointCache()) {
        ASSERT_TRUE(db.Rebuild());
    }
    bool found = false;
    for (const Waypoint& w : db.Waypoints()) {
        if (w.name != name) continue;
        found = true;
        EXPECT_TRUE(w.userPoint);
        EXPECT_EQ(w.latitude, DegreesToMas(48.5));
        EXPECT_EQ(w.longitude, DegreesToMas(9.25));
        EXPECT_DOUBLE_EQ(w.frequency, 123.45);
    }
    EXPECT_TRUE(found);
}

// A deleted user point stays deleted after a restart, also when "User.pts" is read again; a
// stale index removes nothing.
TEST(WaypointEditTest, DeletedUserPointIsGoneAfterARestart) {
    test::TempDir dir;
    QuietReporter reporter;
    {
        WaypointDatabase db(dir.path(), &reporter);
        db.LoadWaypointCache();
        for (const char* name : {"Keep", "Drop"}) {
            Waypoint w = NewUserWaypoint(DegreesToMas(48.5), DegreesToMas(9.25));
            w.name = name;
            ASSERT_TRUE(StoreEditedWaypoint(db, std::nullopt, w));
        }
        const std::size_t before = db.Waypoints().size();
        // An index equal to the size is one past the end: the call returns false and removes
        // nothing.
        EXPECT_FALSE(DeleteWaypoint(db, before));
        std::size_t drop = 0;
        while (db.Waypoints()[drop].name != "Drop") ++drop;
        ASSERT_TRUE(DeleteWaypoint(db, drop));
        EXPECT_EQ(db.Waypoints().size(), before - 1);
    }
    // First with the cache left by the session above, then with it deleted so that only "User.pts"
    // counts.
    for (bool withCache : {true, false}) {
        if (!withCache) std::filesystem::remove(dir.path() / "Waypoints.db");
        WaypointDatabase db(dir.path(), &reporter);
        if (db.LoadWaypointCache()) {
            ASSERT_TRUE(db.Rebuild());
        }
        std::vector<std::string> names;
        for (const Waypoint& w : db.Waypoints()) names.push_back(w.name);
        EXPECT_NE(std::find(names.begin(), names.end(), "Keep"), names.end()) << withCache;
        EXPECT_EQ(std::find(names.begin(), names.end(), "Drop"), names.end()) << withCache;
    }
    // The deletion also rewrote "User.pts" itself, not only the cache.
    EXPECT_EQ(test::ReadFileBytes(dir.path() / "User.pts").find("Drop"), std::string::npos);
}

}  // namespace
}  // namespace trelvo
