// A VCD read back for the tests: each wire's changes, time 0 included, with
// the file's own checks of what GTKWave and sigrok need.
#pragma once

#include <stdint.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

struct VcdChange {
    uint64_t ns;
    char value;
};

struct VcdFile {
    std::vector<std::string> names;  // in the header's order
    std::map<std::string, std::vector<VcdChange>> changes;  // by name, and by pin
    uint64_t lastTime = 0;
    // The times of `name`'s changes to `value`, after time 0.
    std::vector<uint64_t> times(const std::string& name, char value) const
    {
        std::vector<uint64_t> t;
        for (const VcdChange& c : changes.at(name)) {
            if (c.ns > 0 && c.value == value) t.push_back(c.ns);
        }
        return t;
    }
};

// Reads `path`, failing the test where the file breaks the format: one
// scope, scalar wires, every wire's value at #0, times that only go up,
// at most one change of a wire under one time.
inline VcdFile readVcd(const std::string& path)
{
    std::ifstream in(path);
    VcdFile f;
    std::map<std::string, std::string> nameOf;
    std::string line;
    bool body = false;
    bool timeSeen = false;
    int scopes = 0;
    while (std::getline(in, line)) {
        if (!body) {
            if (line.rfind("$scope", 0) == 0) scopes++;
            if (line.rfind("$var", 0) == 0) {
                char kind[16], code[8], name[64];
                int width = 0;
                EXPECT_EQ(sscanf(line.c_str(), "$var %15s %d %7s %63s $end", kind, &width, code, name), 4) << line;
                EXPECT_STREQ(kind, "wire");
                EXPECT_EQ(width, 1) << line;
                nameOf[code] = name;
                f.names.push_back(name);
            }
            body = line == "$enddefinitions $end";
            continue;
        }
        if (line[0] == '#') {
            uint64_t t = std::stoull(line.substr(1));
            EXPECT_TRUE(!timeSeen ? t == 0 : t > f.lastTime) << "time " << t << " after " << f.lastTime;
            f.lastTime = t;
            timeSeen = true;
            continue;
        }
        EXPECT_TRUE(line.size() >= 2 && (line[0] == '0' || line[0] == '1' || line[0] == 'z')) << line;
        auto name = nameOf.find(line.substr(1));
        EXPECT_NE(name, nameOf.end()) << line;
        if (name != nameOf.end()) {
            std::vector<VcdChange>& wire = f.changes[name->second];
            // One value per wire per time, and a change changes it.
            EXPECT_TRUE(wire.empty() || wire.back().ns != f.lastTime) << name->second << " twice at " << f.lastTime;
            EXPECT_TRUE(wire.empty() || wire.back().value != line[0]) << name->second << " to its own value at " << f.lastTime;
            wire.push_back({f.lastTime, line[0]});
        }
    }
    EXPECT_EQ(scopes, 1);
    EXPECT_LE(f.names.size(), 64u);
    for (const std::string& name : f.names) {
        EXPECT_TRUE(!f.changes[name].empty() && f.changes[name][0].ns == 0) << name << " has no value at #0";
        // A pin's wire is named by the pin and its board name
        // ("PB10_display_tx"): its changes are also under the pin's.
        size_t board = name.find('_');
        if (name[0] == 'P' && board != std::string::npos) {
            f.changes[name.substr(0, board)] = f.changes[name];
        }
    }
    return f;
}
