// Tests of the stroke file: the exact bytes written per step and the reading rules.
#include "strokes/strokes.h"
#include "support/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using Rec = std::array<int, 4>;

std::vector<Rec> stored(const StrokeTable& table) {
    std::vector<Rec> out;
    for (int i = 0; i <= table.last; ++i) {
        const StrokeRecord& r = table.records[i];
        out.push_back({r.a, r.b, r.c, r.d});
    }
    return out;
}

std::vector<Rec> repeated(const Rec& rec, int count) { return std::vector<Rec>(count, rec); }

std::vector<Rec> joined(std::vector<Rec> a, const std::vector<Rec>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The table is 40 KB; keep it off the stack.
std::unique_ptr<StrokeTable> newtable() { return std::make_unique<StrokeTable>(); }

// --- Writing -------------------------------------------------------------------------------

TEST(WriteGroup, WritesFourLinesWithCrLf) {
    struct Step {
        std::int16_t px, py, x, y;
        const char* bytes;
    };
    const Step steps[] = {
        {99, 150, 100, 150, "201 50 200 50\r\n201 50 200 50\r\n201 50 201 50\r\n200 50 200 50\r\n"},
        {400, 50, 639, 0,
         "-100 -50 -339 -100\r\n-100 -50 -339 -100\r\n-100 -50 -100 -50\r\n-339 -100 -339 "
         "-100\r\n"},
        // 300 - (-32768) and -32700 - 100 leave 16 bits and wrap.
        {0, 0, -32768, -32700,
         "300 -100 -32468 32736\r\n300 -100 -32468 32736\r\n300 -100 300 -100\r\n"
         "-32468 32736 -32468 32736\r\n"},
    };
    for (const Step& s : steps) {
        std::FILE* f = std::fopen("group.dat", "wb");
        ASSERT_NE(f, nullptr);
        writegroup(f, s.px, s.py, s.x, s.y);
        ASSERT_EQ(std::fclose(f), 0);
        EXPECT_EQ(readfile("group.dat"), s.bytes)
            << s.px << ',' << s.py << " -> " << s.x << ',' << s.y;
    }
}

TEST(MakeGroup, RecordsFollowTheirRoles) {
    const StrokeGroup g = makegroup(99, 150, 100, 150);
    const auto rec = [&](StrokeRole role) {
        const StrokeRecord& r = g.records[role];
        return Rec{r.a, r.b, r.c, r.d};
    };
    EXPECT_EQ(rec(front_edge), (Rec{201, 50, 200, 50}));
    EXPECT_EQ(rec(back_edge), (Rec{201, 50, 200, 50}));
    EXPECT_EQ(rec(start_edge), (Rec{201, 50, 201, 50}));
    EXPECT_EQ(rec(end_edge), (Rec{200, 50, 200, 50}));
}

// --- Reading from memory -------------------------------------------------------------------

const std::string four_lines = "1 2 3 4\r\n5 6 7 8\r\n9 10 11 12\r\n13 14 15 16";
const std::vector<Rec> four_records = {
    {1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};

struct ParseCase {
    const char* name;
    std::string bytes;
    std::vector<Rec> expected;
};

TEST(ParseStrokes, FollowsTheReadingRules) {
    const ParseCase cases[] = {
        // The end-of-file indicator is set only by looking past the last byte, and the last
        // number ends at the final line break, not past it: one more group of four failed reads
        // follows, each repeating the last record.
        {"final line break adds a group of copies", four_lines + "\r\n",
         joined(four_records, repeated({13, 14, 15, 16}, 4))},
        {"no final line break gives exact groups", four_lines, four_records},
        {"short last group is completed with copies", "1 2 3 4\r\n5 6 7 8\r\n",
         joined({{1, 2, 3, 4}}, repeated({5, 6, 7, 8}, 3))},
        {"three numbers on a line shift the rest",
         "1 2 3\r\n4 5 6 7\r\n8 9 10 11\r\n12 13 14 15\r\n16",
         {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}},
        {"five numbers on a line shift the rest",
         "1 2 3 4 5\r\n6 7 8 9\r\n10 11 12 13\r\n14 15 16 17\r\n",
         joined(four_records, repeated({17, 14, 15, 16}, 4))},
        {"a part-read record keeps the old values", "1 2 3 4\r\n5 6",
         joined({{1, 2, 3, 4}}, repeated({5, 6, 3, 4}, 3))},
        {"numbers keep their low 16 bits",
         "70000 -70000 65536 -32769\r\n32768 123456789012345678901234567890 -0 +7",
         joined({{4464, -4464, 0, 32767}}, repeated({-32768, 2770, 0, 7}, 3))},
        {"carriage returns vanish, line feeds are blanks", "1\r2 3\r\r 4\n5\n6\n7\n8",
         joined({{12, 3, 4, 5}}, repeated({6, 7, 8, 5}, 3))},
        {"tab, vertical tab and form feed are blanks", "1\t2\v3\f4", repeated({1, 2, 3, 4}, 4)},
        // Unlike a letter, 1Ah ends the file where it stands, so the look past the last number
        // meets the end: no extra group.
        {"1Ah ends the file", four_lines + "\x1a\r\n17 18 19 20\r\n", four_records},
        // A letter no read can take ends the reading rather than stalling it.
        {"a letter inside a record ends the reading", "1 2 3 4\r\n5 6 x 8\r\n9 10 11 12\r\n",
         joined({{1, 2, 3, 4}}, repeated({5, 6, 3, 4}, 3))},
        {"a letter at a group's start ends the reading", four_lines + "\r\nend\r\n1 2 3 4\r\n",
         joined(four_records, repeated({13, 14, 15, 16}, 4))},
        {"a sign before a letter ends the reading", "1 2 3 4\r\n-x 1 2 3",
         repeated({1, 2, 3, 4}, 4)},
        // A lone sign is taken and fails that record; reading goes on after it.
        {"a sign before a sign fails one record",
         "1 2 3 4\r\n5 6 7 8\r\n9 10 11 12\r\n13 14 15 +-16 17 18 19",
         joined({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 12}},
                repeated({-16, 17, 18, 19}, 4))},
        {"a sign before a blank fails one record",
         "1 2 3 4\r\n5 6 7 8\r\n9 10 11 12\r\n13 14 15 -\r\n17 18 19 20",
         joined({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 12}},
                repeated({17, 18, 19, 20}, 4))},
    };
    for (const ParseCase& c : cases) {
        auto table = newtable();
        EXPECT_FALSE(parsestrokes(c.bytes, *table)) << c.name;
        EXPECT_EQ(stored(*table), c.expected) << c.name;
        EXPECT_EQ((table->last + 1) % 4, 0) << c.name;
    }
}

TEST(ParseStrokes, NoNumberAtAllGivesAnEmptyTable) {
    const std::string inputs[] = {"",
                                  " \r\n\t\r\n",
                                  "\r\n\r\n\r\n\r\n\r\n",
                                  "x 1 2 3",
                                  "-",
                                  "+-",
                                  std::string("\x1a") + "1 2 3 4\r\n"};
    for (const std::string& bytes : inputs) {
        auto table = newtable();
        table->last = 3;
        EXPECT_FALSE(parsestrokes(bytes, *table));
        EXPECT_EQ(table->last, -1) << '"' << bytes << '"';
    }
}

// 5000 distinct records, the last line without its line break.
std::string fulltable() {
    std::string text;
    for (int i = 0; i < stroke_table_size; ++i) {
        if (i > 0) text += "\r\n";
        text += std::to_string(i) + " " + std::to_string(-i) + " 7 " + std::to_string(i % 300);
    }
    return text;
}

TEST(ParseStrokes, StopsAtAFullTable) {
    struct Tail {
        const char* bytes;
        bool truncated;
    };
    // Only a number that would have been read counts as lost.
    const Tail tails[] = {
        {"", false},     {"\r\n", false},  {"\r\n \r\n\t", false},    {"\r\nend\r\n", false},
        {"\r\n1", true}, {" 9\r\n", true}, {"\r\n1 2 3 4\r\n", true}, {"\r\n- -5", true},
    };
    const std::string text = fulltable();
    for (const Tail& t : tails) {
        auto table = newtable();
        EXPECT_EQ(parsestrokes(text + t.bytes, *table), t.truncated) << '"' << t.bytes << '"';
        ASSERT_EQ(table->last, stroke_table_size - 1);
        for (int i : {0, 1, 2, 3, 4998, 4999}) {
            const StrokeRecord& r = table->records[i];
            EXPECT_EQ((Rec{r.a, r.b, r.c, r.d}), (Rec{i, -i, 7, i % 300})) << i;
        }
    }
}

// --- Reading from a file -------------------------------------------------------------------

TEST(LoadStrokes, FileReadingMatchesMemoryParsing) {
    // Numbers cut by the file reader's chunks, and a long run of carriage returns inside one.
    std::vector<std::string> inputs;
    for (int pad = 65530; pad <= 65537; ++pad) {
        inputs.push_back(std::string(pad, ' ') + "-12345 2 3 4\r\n5 6 7 8\r\n");
    }
    inputs.push_back("12" + std::string(70000, '\r') + "34 5 6 7");
    inputs.push_back(std::string(100000, '\n') + "1 2 3 4\x1a" + std::string(100000, '9'));
    inputs.push_back(fulltable() + "\r\n" + fulltable());
    inputs.push_back(fulltable() + "\r\n");
    for (const std::string& bytes : inputs) {
        writefile("in.dat", bytes);
        auto loaded = newtable();
        auto parsed = newtable();
        const LoadResult result = loadstrokes(*loaded, "in.dat");
        const bool truncated = parsestrokes(bytes, *parsed);
        EXPECT_EQ(result.error, 0);
        EXPECT_EQ(result.truncated, truncated);
        EXPECT_EQ(stored(*loaded), stored(*parsed)) << bytes.size() << " bytes";
    }
}

TEST(LoadStrokes, FlagsATruncatedFile) {
    writefile("long.dat", fulltable() + "\r\n1 2 3 4\r\n");
    auto table = newtable();
    const LoadResult result = loadstrokes(*table, "long.dat");
    EXPECT_EQ(result.error, 0);
    EXPECT_TRUE(result.truncated);
    EXPECT_EQ(table->last, stroke_table_size - 1);
}

TEST(LoadStrokes, ReportsErrorsAndLeavesTheTableEmpty) {
    std::filesystem::create_directory("folder.dat");
    struct Failure {
        const char* path;
        int error;
    };
    const Failure failures[] = {{"missing.dat", ENOENT}, {"folder.dat", EISDIR}};
    for (const Failure& f : failures) {
        auto table = newtable();
        table->last = 3;
        const LoadResult result = loadstrokes(*table, f.path);
        EXPECT_EQ(result.error, f.error) << f.path;
        EXPECT_FALSE(result.truncated) << f.path;
        EXPECT_EQ(table->last, -1) << f.path;
    }
}

TEST(LoadStrokes, ReadsBackWhatWasWritten) {
    struct Step {
        std::int16_t px, py, x, y;
    };
    const Step steps[] = {
        {100, 150, 104, 153}, {104, 153, 110, 160}, {300, 100, 0, 479}, {639, 0, -5, 30000}};
    std::FILE* f = std::fopen(stroke_file_name, "wb");
    ASSERT_NE(f, nullptr);
    std::vector<Rec> expected;
    for (const Step& s : steps) {
        writegroup(f, s.px, s.py, s.x, s.y);
        const StrokeGroup g = makegroup(s.px, s.py, s.x, s.y);
        for (const StrokeRecord& r : g.records)
            expected.push_back({r.a, r.b, r.c, r.d});
    }
    ASSERT_EQ(std::fclose(f), 0);
    expected = joined(expected, repeated(expected.back(), 4));

    auto table = newtable();
    const LoadResult result = loadstrokes(*table);
    EXPECT_EQ(result.error, 0);
    EXPECT_FALSE(result.truncated);
    EXPECT_EQ(stored(*table), expected);
}

// A pipe is opened without waiting for its writer and read as its bytes come, `waiting` being
// called all the while; it, or the gap between two chunks of a long file, may abandon the load.
TEST(LoadStrokes, WaitsForAPipeAndMayBeAbandoned) {
    ASSERT_EQ(mkfifo("pipe.dat", 0600), 0);
    // The writer is played by `waiting` itself, one step of it at each call, so the order of
    // events is fixed: the writer opens the pipe only once the loader waits on it, a record
    // comes in two pieces with a wait between them, and the writer then goes away.
    const std::vector<std::string> writer_steps = {"open", "1 2 3", " 4\r\n", "close"};
    std::size_t next = 0;
    int writer = -1;
    auto table = newtable();
    LoadResult result = loadstrokes(*table, "pipe.dat", [&] {
        const std::string& step = writer_steps[std::min(next++, writer_steps.size() - 1)];
        if (step == "open") {
            writer = open("pipe.dat", O_WRONLY | O_NONBLOCK);  // the loader has it open
        } else if (step == "close") {
            if (writer >= 0) close(writer);
            writer = -1;
        } else if (write(writer, step.data(), step.size()) != static_cast<ssize_t>(step.size())) {
            ADD_FAILURE() << "cannot write " << step;
        }
        return true;
    });
    if (writer >= 0) close(writer);
    EXPECT_EQ(result.error, 0);
    EXPECT_FALSE(result.abandoned);
    // The record split between the pieces is whole, and the end came with the writer's going.
    EXPECT_EQ(stored(*table), repeated({1, 2, 3, 4}, 4));
    EXPECT_GE(next, writer_steps.size()) << "ended before the writer closed the pipe";

    int calls = 0;
    writefile("long.dat", std::string(200000, ' ') + "1 2 3 4");
    for (const char* path : {"pipe.dat", "long.dat"}) {  // the pipe has no writer now
        calls = 0;
        table->last = 3;
        result = loadstrokes(*table, path, [&] { return ++calls < 2; });
        EXPECT_TRUE(result.abandoned) << path;
        EXPECT_EQ(result.error, 0) << path;
        EXPECT_EQ(table->last, -1) << path;
        EXPECT_EQ(calls, 2) << path;
    }
}

}  // namespace
