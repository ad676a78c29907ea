/*
 * Checks the factory preset list against the table kept in this test: 19 banks of ten presets in
 * program order, with their categories and names. It also checks that each patch's own name and
 * group fields match, that bank and name pairs are unique, and that the list is built once and a
 * fresh build matches it byte for byte. Hosts store programs by these names, so any change to the
 * list must be matched by a change to the table.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "patch/FactoryPreset.h"

namespace vantik {
namespace {

// One bank: its name, its category and its ten preset names in program order.
struct BankCase {
    const char* bank;
    const char* category;
    const char* names[10];
};

// Every bank of the list in program order, ten presets each. Hosts store programs by these names.
const BankCase kBanks[] = {
    {"Rive Rado",
     "Pads",
     {"Rover Pad", "Olympia Air", "Night Glass", "Red Canyon Choir", "Valles Warmth", "Aurora Hull", "Slow Orbit",
      "Dust Hymn", "Two Moons", "Lander Lights"}},
    {"Void Drones",
     "Atmospheres",
     {"Vantik Drone", "Black Basalt", "Deep Mantle", "Solar Wind", "Stuck Antenna", "Dark Crater", "Ion Sleep",
      "Core Heat", "Far Telemetry", "Umbra"}},
    {"Regolith",
     "Atmospheres",
     {"Fine Dust", "Gravel Wind", "Static Horizon", "Pebble Rain", "Rust Flakes", "Dry Ice Hiss", "Magnetic Grit",
      "Sifted Soil", "Cable Hum", "Ash Fall"}},
    {"Nightside Leads",
     "Leads",
     {"Vantik Lead", "Neon Ridge", "Retrowave Patrol", "Cassette Sun", "Grid Runner", "Magenta Sky", "Outrun Dust",
      "Laser Vice", "Chrome Dune", "Afterburn"}},
    {"Tharsis Bass",
     "Bass",
     {"Dust Bass", "Lava Pump", "Sub Crater", "Iron Low", "Tharsis Growl", "Night Freight", "Redline", "Boulder",
      "Seismic", "Dry Pulse"}},
    {"Orbital Arps",
     "Arps",
     {"Torvan Steps", "Window Seat", "Ping Orbit", "Glass Ladder", "Radio Beads", "Small Moons", "Periapsis",
      "Twinkle Array", "Map Room", "Copper Steps"}},
    {"Habitat Keys",
     "Keys",
     {"Mess Hall", "Soft Console", "Warm Panel", "Night Shift", "Letter Home", "Cabin EP", "Low Gravity", "Hydroponic",
      "Quiet Dock", "First Light"}},
    {"Ice Plucks",
     "Plucks",
     {"Polar Cap", "Frost Antenna", "Thin Air", "Crystal Ping", "Cold Weld", "White Regolith", "Shard",
      "Breath on Glass", "Distant Bell", "Needle Ice"}},
    {"Solar FX",
     "FX",
     {"Flare", "Comms Burst", "Airlock", "Meteor", "Radar Chirp", "Hatch", "Solar Static", "Thruster", "Alarm Dawn",
      "Debris"}},
    {"Mission Sequences",
     "Sequences",
     {"EVA Pattern", "Orbit Insert", "Sample Run", "Night Traverse", "Beacon 7", "Convoy", "Map the Rift",
      "Return Window", "Hab Drum", "Last Light Seq"}},
    {"Stacked Pads",
     "Pads",
     {"Twelve Choirs", "Canyon Stack", "Glass Orchard", "Warm Hull", "Orbit Organ", "Dust Cathedral", "Slow Aurora",
      "Mesa Chorus", "Night Greenhouse", "Full Sky"}},
    {"Stacked Leads",
     "Leads",
     {"Ridge of Saws", "Neon Stack", "Twelve Suns", "Chrome Choir", "Afterburn Wall", "Grid of Fifths", "Magenta Mass",
      "Laser Garden", "Dune Unison", "Horizon Lead"}},
    {"Stacked Bass",
     "Bass",
     {"Tharsis Stack", "Sub Choir", "Octave Well", "Reese Wall", "Low Orchard", "Fifth Engine", "Basalt Bass",
      "Core Stack", "Dust Sub", "Thirty-Two Subs"}},
    {"Stacked Keys",
     "Keys",
     {"Habitat Stack", "Glass Choir", "Electric Mesa", "Bell Orchard", "Soft Fifths", "Vowel Keys", "Night Piano",
      "Warm Register", "Airlock Organ", "Full Manual"}},
    {"Stacked Plucks",
     "Plucks",
     {"Ice Stack", "Pebble Choir", "Bright Fifths", "Glass Picks", "Short Orbit", "Shard Garden", "Ping Wall",
      "Dry Chorus", "Crystal Stack", "Full Plectrum"}},
    {"Stacked Arps",
     "Arps",
     {"Orbital Stack", "Twelve Steps", "Fifth Ladder", "Glass Orbit", "Ping Choir", "Wide Arp", "Moon Ladder",
      "Beacon Stack", "Copper Orbit", "Full Pattern"}},
    {"Stacked Sequences",
     "Sequences",
     {"Mission Stack", "Step Choir", "Sequence Wall", "Pattern Orchard", "Clock of Fifths", "Wide Mission",
      "Copper Steps", "Night Sequence", "Grid Mission", "Full Sequence"}},
    {"Stacked FX",
     "FX",
     {"Solar Stack", "Noise Orchard", "Metal Rain", "Airlock Choir", "Shard Storm", "Wide Static", "Bell Debris",
      "Dust Engine", "Hull Rattle", "Full Atmosphere"}},
    {"Stacked Atmospheres",
     "Atmospheres",
     {"Void Stack", "Choir of Dust", "Low Aurora", "Basalt Organ", "Slow Well", "Wide Umbra", "Core Choir",
      "Night Mantle", "Far Stack", "Full Drone"}},
};

TEST(FactoryList, HoldsEveryBankInProgramOrder)
{
    const auto& presets = getFactoryPresets();
    // 190 presets; with Init in front, this gives the host's 191 programs.
    ASSERT_EQ(presets.size(), 190u);
    // The table must have exactly as many entries as the list before either is indexed: 19 banks
    // times 10 is 190.
    ASSERT_EQ(std::size(kBanks) * 10, presets.size());
    for (std::size_t b = 0; b < std::size(kBanks); ++b) {
        for (std::size_t v = 0; v < 10; ++v) {
            // Entry i is bank b's v-th preset; for example, b 3 and v 2 give entry 32, "Retrowave
            // Patrol".
            const std::size_t i = b * 10 + v;
            const FactoryPreset& p = presets[i];
            SCOPED_TRACE("entry " + std::to_string(i));
            EXPECT_EQ(p.bank, kBanks[b].bank);
            EXPECT_EQ(p.name, kBanks[b].names[v]);
            EXPECT_EQ(p.category, kBanks[b].category);
            // The sub-category repeats the bank name for every preset.
            EXPECT_EQ(p.subCategory, p.bank);
        }
    }
}

TEST(FactoryList, EachPatchCarriesItsNameAndBankAsText)
{
    for (const FactoryPreset& p : getFactoryPresets()) {
        SCOPED_TRACE(p.name);
        // The 47-character limit is checked before the patch's fixed char fields are compared with
        // the strings.
        ASSERT_LE(p.name.size(), 47u);
        ASSERT_LE(p.bank.size(), 47u);
        // The patch's char fields must hold the same text as the list's strings: the name in name
        // and the bank in group.
        EXPECT_STREQ(p.patch.name, p.name.c_str());
        EXPECT_STREQ(p.patch.group, p.bank.c_str());
        // The bytes after the text stay zero, so the stored record does not depend on what was there before.
        for (std::size_t k = p.name.size(); k < sizeof p.patch.name; ++k)
            ASSERT_EQ(p.patch.name[k], '\0');
    }
}

// The editor's browser and the host's program list tell presets apart by bank and name.
TEST(FactoryList, BankAndNamePairsAreUnique)
{
    std::set<std::string> seen;
    for (const FactoryPreset& p : getFactoryPresets())
        EXPECT_TRUE(seen.insert(p.bank + " / " + p.name).second) << p.bank << " / " << p.name;
}

TEST(FactoryList, IsBuiltOnceAndMatchesAFreshBuild)
{
    const auto& first = getFactoryPresets();
    // Two calls return the same address, so the list is one object kept after the first call.
    EXPECT_EQ(&first, &getFactoryPresets());
    EXPECT_EQ(&first[0].patch, &getFactoryPresets()[0].patch);

    // The build depends on nothing but constant tables: a second build gives byte-identical patches.
    const std::vector<FactoryPreset> again = buildFactoryPresets();
    ASSERT_EQ(again.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(again[i].name, first[i].name);
        // memcmp covers the whole Patch, including the bytes after each name, which is why those
        // bytes must be zero.
        EXPECT_EQ(std::memcmp(&again[i].patch, &first[i].patch, sizeof(Patch)), 0) << "entry " << i;
    }
}

}  // namespace
}  // namespace vantik
