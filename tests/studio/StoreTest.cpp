/*
 * Exercises Store, which keeps each project in its own folder under a root: project.json sits
 * beside the files added to the project. Also covered are the free functions for validation, JSON
 * encoding and file names. The fixture gives every check a temporary root and a ManualClock
 * starting at 1,700,000,000,000 ms, so Updated and Created times are exact and move only when a
 * check advances the clock. A save carries the revision it was read at. Saving again from an old
 * revision, or after project.json was rewritten behind the store, is expected to give conflictText
 * along with the stored copy.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "base/Files.h"
#include "base/Random.h"
#include "studio/Store.h"
#include "support/Matchers.h"
#include "support/TempDir.h"

namespace scribolta::studio {
namespace {

using scribolta::testing::ErrorIs;
using scribolta::testing::Succeeds;
using scribolta::testing::TempDir;

// With a two-byte UTF-8 piece such as è, the result has 2n bytes but n characters.
std::string repeat(std::string_view piece, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += piece;
    return s;
}

// Starts with the 8-byte "%PDF-1.7" and pads with 'x' to n bytes. For n below 8 the second resize
// cuts into that prefix, so sizes 0 and 7 carry no full signature.
std::string pdfBytes(std::size_t n) {
    std::string s = "%PDF-1.7";
    s.resize(std::max<std::size_t>(n, 0), 'x');
    s.resize(n);
    return s;
}

// Reads the whole file as bytes. A missing file gives an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Members are built in declaration order, so the temporary root and the clock exist before the
// store that uses them.
class StoreTest : public ::testing::Test {
  protected:
    TempDir tmp;
    ManualClock clock{1'700'000'000'000};
    Store store{tmp.path(), clock};

    // Records a failure through EXPECT but still returns, so callers rely on creation succeeding.
    Project created(std::string_view name = "Relazione") {
        auto p = store.Create(name);
        EXPECT_THAT(p, Succeeds());
        return *p;
    }

    // A valid pen mark with a mixed-case colour and two points. The validation cases edit a copy
    // of it to break one rule at a time.
    Mark pen() { return {"m1", "pen", "#1a2B3c", 3, {{1, 2}, {3, 4}}, "", ""}; }
};

// Names are limited to 100 characters, not bytes: 100 è (200 bytes) pass, while 101 of either è or
// a fail, and an empty name is refused. A new project starts at revision 1, stamped with the
// clock, and its hex ID names a folder of mode 0700.
TEST_F(StoreTest, CreateCountsCharactersNotBytes) {
    struct Case {
        std::string name;
        bool ok;
    };
    const Case cases[] = {
        {"", false},
        {"a", true},
        {repeat("è", 100), true},  // 200 bytes
        {repeat("è", 101), false},
        {repeat("a", 101), false},
    };
    for (const auto& c : cases) {
        auto p = store.Create(c.name);
        if (c.ok) {
            ASSERT_THAT(p, Succeeds()) << c.name;
            EXPECT_EQ(p->Revision, 1u);
            EXPECT_EQ(p->Updated, clock.unixMillis());
            EXPECT_TRUE(isHexID(p->ID));
            struct stat st {};
            ASSERT_EQ(::stat((tmp.path() + "/" + p->ID).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        } else {
            EXPECT_THAT(p, ErrorIs(badNameText)) << c.name;
        }
    }
}

// The expected text shows the encoding. Keys come in a fixed order with no spaces, and < and > are
// escaped. Page keys sort as strings, so "10" precedes "2". Empty trailing mark fields are left
// out, and there is no document key when there is no document. The save raises the revision from 1
// to 2, and the file holds exactly what encodeProject gives.
TEST_F(StoreTest, ProjectJsonIsCompactSortedAndOmitsAbsentDocument) {
    auto p = created("Città <1>");
    Project edited = p;
    edited.Pages = Pages{{"2", {pen()}}, {"10", {}}};
    edited.Notes = "note";
    auto saved = store.Save(edited).project;
    ASSERT_THAT(saved, Succeeds());
    std::string expected =
        "{\"id\":\"" + p.ID + "\",\"name\":\"Città \\u003c1\\u003e\",\"revision\":2," +
        "\"updated\":1700000000000,\"pages\":{\"10\":[],\"2\":[{\"id\":\"m1\"," +
        "\"tool\":\"pen\",\"color\":\"#1a2B3c\",\"width\":3,\"points\":[{\"x\":1," +
        "\"y\":2},{\"x\":3,\"y\":4}]}]},\"shots\":[],\"notes\":\"note\"," + "\"summary\":\"\"}";
    EXPECT_EQ(slurp(tmp.path() + "/" + p.ID + "/project.json"), expected);
    EXPECT_EQ(*encodeProject(*saved), expected);
}

// Large pages are written in runs that two threads take in turn: the text
// must be the one a single pass writes, wherever the runs meet and whichever
// thread wrote each, and a bad number in any run must still fail the whole.
TEST(ProjectJsonTest, LargePagesWriteTheSameTextAsOnePass) {
    // The reference text: one writer goes through the map codec in a single pass.
    auto onePass = [](const Pages& pages) {
        json::Writer w;
        json::MapCodec<std::vector<Mark>>::write(w, pages);
        return *std::move(w).finish();
    };
    // Builds pageCount pages of marksPerPage marks. Each mark has 8 fractional points and text
    // with an escaped and a non-ASCII character, so both number formatting and escapes cross the
    // run boundaries.
    auto marked = [](int pageCount, int marksPerPage) {
        Pages pages;
        for (int page = 1; page <= pageCount; ++page)
            for (int m = 0; m < marksPerPage; ++m) {
                Mark mark{"m" + std::to_string(m), "pen", "#e53935", 2.5, {}, "<è>", ""};
                for (int i = 0; i < 8; ++i) mark.Points.push_back({page + i / 3.0, m * 0.1});
                pages[std::to_string(page)].push_back(std::move(mark));
            }
        return pages;
    };
    struct Case {
        int pages, marksPerPage;
    };
    // Many pages; two pages; one page (nothing to split); small (one pass).
    for (const Case c : {Case{200, 60}, Case{2, 6000}, Case{1, 12000}, Case{3, 10}}) {
        Pages pages = marked(c.pages, c.marksPerPage);
        auto text = json::encode(pages);
        ASSERT_THAT(text, Succeeds());
        EXPECT_EQ(*text, onePass(pages)) << c.pages;
        // Decoding must give back equal pages, so the split writing loses nothing.
        auto back = json::decode<Pages>(*text);
        ASSERT_THAT(back, Succeeds());
        EXPECT_EQ(*back, pages);
    }
    // A NaN in the fourth mark of the first, a middle or the last of 200 pages must make
    // encodeProject fail, whichever run holds it.
    for (const char* page : {"1", "100", "200"}) {
        Project p;
        p.Pages = marked(200, 60);
        (*p.Pages)[page][3].Points[1].X = std::numeric_limits<double>::quiet_NaN();
        EXPECT_FALSE(encodeProject(p)) << page;
    }
}

// List is expected to show only readable projects, newest Updated first. It skips the project with
// a truncated project.json, the "ai" folder and a plain file named like a project. Listed entries
// carry summary fields only: notes are empty and pages absent, which encodes as null.
TEST_F(StoreTest, ListSkipsDamagedProjectsAndOtherEntriesNewestFirst) {
    auto older = created("Vecchio");
    clock.advance(std::chrono::seconds(5));
    auto newer = created("Nuovo");
    Project edited = newer;
    edited.Notes = "da non elencare";
    ASSERT_THAT(store.Save(edited).project, Succeeds());

    auto damaged = created("Rotto");
    { std::ofstream(tmp.path() + "/" + damaged.ID + "/project.json") << "{\"id\": "; }
    std::filesystem::create_directory(tmp.path() + "/ai");
    std::ofstream(tmp.path() + "/" + newHexID()) << "a file named like a project";

    auto list = store.List();
    ASSERT_THAT(list, Succeeds());
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].ID, newer.ID);
    EXPECT_EQ((*list)[1].ID, older.ID);
    EXPECT_EQ((*list)[0].Notes, "");
    EXPECT_FALSE((*list)[0].Pages.has_value());
    auto text = encodeProject((*list)[0]);
    EXPECT_THAT(*text, ::testing::HasSubstr("\"pages\":null,\"shots\":null,\"notes\":\"\""));
}

// Each case edits the project and the pen mark, then the mark is appended to page 1 and validate()
// runs. An empty error means the edit must be accepted. The limits shown: names of 1 to 100
// characters, notes up to 200,000 bytes, summary refused above 100,000, page keys from 1 to 2000,
// width above 0 and up to 100, text refused above 3000 and points above 8192. Colours need # and
// six hex digits in either case, and coordinates must be finite and within 100,000 either way.
TEST_F(StoreTest, ValidationRulesInTheirOrder) {
    auto p = created();
    static constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    static constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::function<void(Project&, Mark&)> edit;
        std::string_view error;  // empty: accepted
    };
    // In "page and width" page 0 is empty yet still refused, so a page key is checked whether or
    // not its page holds marks.
    const std::vector<Case> cases = {
        {"plain", [](Project&, Mark&) {}, ""},
        {"name of 101", [](Project& p, Mark&) { p.Name = repeat("à", 101); }, badSizesText},
        {"empty name", [](Project& p, Mark&) { p.Name = ""; }, badSizesText},
        {"notes over", [](Project& p, Mark&) { p.Notes = std::string(200'001, 'n'); },
         badSizesText},
        {"notes at limit", [](Project& p, Mark&) { p.Notes = std::string(200'000, 'n'); }, ""},
        {"summary over", [](Project& p, Mark&) { p.Summary = std::string(100'001, 's'); },
         badSizesText},
        {"page 0", [](Project& p, Mark& m) { (*p.Pages)["0"] = {m}; }, badPageText},
        {"page 2001", [](Project& p, Mark& m) { (*p.Pages)["2001"] = {m}; }, badPageText},
        {"page uno", [](Project& p, Mark& m) { (*p.Pages)["uno"] = {m}; }, badPageText},
        {"page 2000", [](Project& p, Mark& m) { (*p.Pages)["2000"] = {m}; }, ""},
        {"width 0", [](Project&, Mark& m) { m.Width = 0; }, badMarkText},
        {"width 100", [](Project&, Mark& m) { m.Width = 100; }, ""},
        {"width 100.5", [](Project&, Mark& m) { m.Width = 100.5; }, badMarkText},
        {"width NaN", [](Project&, Mark& m) { m.Width = nan; }, badMarkText},
        {"text 3001", [](Project&, Mark& m) { m.Text = std::string(3001, 't'); }, badMarkText},
        {"points 8193", [](Project&, Mark& m) { m.Points.resize(8193); }, badMarkText},
        {"tool marker", [](Project&, Mark& m) { m.Tool = "marker"; }, badToolText},
        {"colour with g", [](Project&, Mark& m) { m.Color = "#abcdeg"; }, badColorText},
        {"colour short", [](Project&, Mark& m) { m.Color = "#abc"; }, badColorText},
        {"colour upper", [](Project&, Mark& m) { m.Color = "#ABCDEF"; }, ""},
        {"x NaN", [](Project&, Mark& m) { m.Points[0].X = nan; }, badCoordinatesText},
        {"y inf", [](Project&, Mark& m) { m.Points[1].Y = -inf; }, badCoordinatesText},
        {"x 100001", [](Project&, Mark& m) { m.Points[0].X = 100'001; }, badCoordinatesText},
        {"y -100000", [](Project&, Mark& m) { m.Points[0].Y = -100'000; }, ""},
        // The first failing rule wins.
        {"tool and colour", [](Project&, Mark& m) { m.Tool = "x", m.Color = "x"; }, badToolText},
        {"width and tool", [](Project&, Mark& m) { m.Tool = "x", m.Width = -1; }, badMarkText},
        {"page and width", [](Project& p, Mark& m) { m.Width = 0, (*p.Pages)["0"] = {}; },
         badPageText},
        {"colour and point", [](Project&, Mark& m) { m.Color = "x", m.Points[0].X = nan; },
         badColorText},
        // Over all marks, not the first mark that breaks one.
        {"colour, then a tool on a later page",
         [](Project& p, Mark& m) {
             // Page 1 breaks only the colour rule and page 2 only the tool rule, yet badToolText
             // wins. Each rule is therefore checked across all marks before the next rule. With
             // the cases above, the order is page, mark size, tool, colour, coordinates.
             m.Color = "x";
             Mark later = m;
             later.Color = "#000000", later.Tool = "x";
             (*p.Pages)["2"] = {later};
         },
         badToolText},
        {"point, then a width on a later page",
         [](Project& p, Mark& m) {
             // Likewise an infinite Y on page 1 loses to a zero width on page 2.
             m.Points[0].Y = inf;
             Mark later = m;
             later.Points[0].Y = 0, later.Width = 0;
             (*p.Pages)["2"] = {later};
         },
         badMarkText},
    };
    // Each case starts from a fresh copy of the created project and a fresh pen mark, so no edit
    // carries over to the next case.
    for (const auto& c : cases) {
        Project edited = p;
        Mark m = pen();
        c.edit(edited, m);
        (*edited.Pages)["1"].push_back(m);
        auto r = validate(edited);
        if (c.error.empty())
            EXPECT_THAT(r, Succeeds()) << c.what;
        else
            EXPECT_THAT(r, ErrorIs(c.error)) << c.what;
    }
}

// Four pages of 5000 marks, 20,000 in all, pass. One more mark on a fifth page is refused, so the
// mark limit is a total over all pages.
TEST_F(StoreTest, MarksAreCountedOverAllPages) {
    Project p = created();
    for (int page = 1; page <= 4; ++page) (*p.Pages)[std::to_string(page)].assign(5000, pen());
    EXPECT_THAT(validate(p), Succeeds());
    (*p.Pages)["5"] = {pen()};
    EXPECT_THAT(validate(p), ErrorIs(badMarkText));
}

// Both copies carry revision 1. The first save wins and becomes revision 2, stamped with the
// advanced clock. The second is refused as Stale with conflictText and returns the stored project,
// so the caller sees the winning notes, while the losing notes never reach the file.
TEST_F(StoreTest, TwoWindowsSavingTheSameRevision) {
    auto p = created();
    Project first = p, second = p;
    first.Notes = "prima";
    second.Notes = "seconda";
    clock.advance(std::chrono::seconds(1));
    auto a = store.Save(first);
    ASSERT_THAT(a.project, Succeeds());
    EXPECT_EQ(a.project->Revision, 2u);
    EXPECT_EQ(a.project->Updated, clock.unixMillis());

    auto b = store.Save(second);
    EXPECT_THAT(b.project, ErrorIs(conflictText));
    EXPECT_EQ(b.project.error().kind(), ErrorKind::Stale);
    ASSERT_TRUE(b.stored);
    EXPECT_EQ(b.stored->Revision, 2u);
    EXPECT_EQ(b.stored->Notes, "prima");
    EXPECT_EQ(store.Read(p.ID)->Notes, "prima");
}

TEST_F(StoreTest, LargeSavesLeaveOnlyTheProjectBehind) {
    // Over 1 MiB of project.json: each replaced version is removed beside
    // the next request, and the last one by the time the store is gone.
    std::string folder;
    {
        // A store of its own lets the end of the block destroy it, which is when the last replaced
        // version must be gone.
        Store own(tmp.path(), clock);
        auto p = *own.Create("Grande");
        folder = tmp.path() + "/" + p.ID;
        for (int round = 1; round <= 3; ++round) {
            p.Notes = "giro " + std::to_string(round);
            (*p.Pages)["1"].assign(15'000, pen());
            auto saved = own.Save(p).project;
            ASSERT_THAT(saved, Succeeds());
            p = *saved;
            EXPECT_EQ(own.Read(p.ID)->Notes, p.Notes);
        }
        // 15,000 pen marks on page 1 push the file past 1 MiB.
        EXPECT_GT(std::filesystem::file_size(folder + "/project.json"), 1u << 20);
    }
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"project.json"});
}

// project.json is rewritten with revision 7 and a shot, as another writer might do. Saving from
// revision 2 is refused and returns the stored revision 7. A save at 7 then succeeds and keeps the
// shot read from disk, although the request had none.
TEST_F(StoreTest, SaveSeesAProjectChangedOnDisk) {
    auto p = created();
    auto saved = *store.Save(p).project;
    Project byHand = saved;
    byHand.Revision = 7;
    byHand.Shots->push_back({{newHexID(), "x.png", "image/png"}, "x", "", 1});
    ASSERT_THAT(atomicFile(tmp.path() + "/" + p.ID + "/project.json", *encodeProject(byHand)),
                Succeeds());
    auto stale = store.Save(saved);
    EXPECT_THAT(stale.project, ErrorIs(conflictText));
    ASSERT_TRUE(stale.stored);
    EXPECT_EQ(stale.stored->Revision, 7u);
    saved.Revision = 7;
    auto next = store.Save(saved).project;
    ASSERT_THAT(next, Succeeds());
    EXPECT_EQ(next->Shots->size(), 1u);
}

// Save ignores Document and Shots in the request. Dropping the document and adding a shot leave
// the stored document and an empty shot list, so files change only through AddFile.
TEST_F(StoreTest, SaveKeepsTheStoredFiles) {
    auto p = created();
    auto withDoc = store.AddFile(p.ID, "a.pdf", "application/pdf", FileRole::Document,
                                 FileContent::of(pdfBytes(100)), "");
    ASSERT_THAT(withDoc, Succeeds());
    Project edited = *withDoc;
    edited.Document.reset();
    edited.Shots->push_back({{newHexID(), "x.png", "image/png"}, "x", "", 1});
    auto saved = store.Save(edited).project;
    ASSERT_THAT(saved, Succeeds());
    EXPECT_EQ(saved->Document, withDoc->Document);
    EXPECT_TRUE(saved->Shots->empty());
}

// The refusal comes before anything is written: the file's text and revision 1 stay exactly as
// created.
TEST_F(StoreTest, TooLargeProjectLeavesTheOldFile) {
    auto p = created();
    std::string before = slurp(tmp.path() + "/" + p.ID + "/project.json");
    Project edited = p;
    // 20,000 marks of 8 points pass validation but not the size limit.
    Mark m = pen();
    m.Points.assign(8, {12345.678901, -12345.678901});
    for (int page = 1; page <= 4; ++page) (*edited.Pages)[std::to_string(page)].assign(5000, m);
    EXPECT_THAT(store.Save(edited).project, ErrorIs(tooManyMarksText));
    EXPECT_EQ(slurp(tmp.path() + "/" + p.ID + "/project.json"), before);
    EXPECT_EQ(store.Read(p.ID)->Revision, 1u);
}

// Documents must be from 8 to 41,943,040 bytes (40 MiB) inclusive. The same limits hold whether
// the bytes come from memory or from a descriptor with a size.
TEST_F(StoreTest, FileSizesAtTheirLimits) {
    auto p = created();
    struct Case {
        std::uint64_t size;
        bool ok;
        bool fromFile;
    };
    const Case cases[] = {
        {0, false, false},        {7, false, false},         {8, true, false},
        {41'943'040, true, true}, {41'943'041, false, true}, {41'943'040, true, false},
    };
    for (const auto& c : cases) {
        std::string bytes = pdfBytes(c.size);
        FileContent content = FileContent::of(bytes);
        int fd = -1;
        if (c.fromFile) {
            std::string path = tmp.file("source");
            std::ofstream(path, std::ios::binary) << bytes;
            fd = ::open(path.c_str(), O_RDONLY);
            // An empty memory view with a descriptor and a size makes the content come from the
            // file.
            content = {{}, fd, c.size};
        }
        auto r = store.AddFile(p.ID, "doc.pdf", "application/pdf", FileRole::Document, content, "");
        // The descriptor is closed right after AddFile, yet the stored bytes must still match, so
        // the store has its own copy by then.
        if (fd >= 0) ::close(fd);
        if (!c.ok) {
            EXPECT_THAT(r, ErrorIs(badFileSizeText)) << c.size;
            continue;
        }
        ASSERT_THAT(r, Succeeds()) << c.size;
        auto stored = store.File(p.ID, r->Document->ID);
        ASSERT_THAT(stored, Succeeds());
        EXPECT_EQ(stored->type, "application/pdf");
        EXPECT_TRUE(stored->bytes == bytes) << c.size;
    }
}

// A GIF screenshot is refused by type, and a project ID with a path prefix by badProjectText. An
// unknown but well-formed ID must simply fail. None of these raises the real project's revision.
TEST_F(StoreTest, AddFileRefusals) {
    auto p = created();
    EXPECT_THAT(store.AddFile(p.ID, "a.gif", "image/gif", FileRole::Screenshot,
                              FileContent::of(std::string_view("GIF89a.....")), ""),
                ErrorIs(badFileTypeText));
    EXPECT_THAT(store.AddFile("../" + p.ID, "a.pdf", "application/pdf", FileRole::Document,
                              FileContent::of(pdfBytes(10)), ""),
                ErrorIs(badProjectText));
    EXPECT_THAT(store.AddFile(newHexID(), "a.pdf", "application/pdf", FileRole::Document,
                              FileContent::of(pdfBytes(10)), ""),
                ::testing::Not(Succeeds()));
    EXPECT_EQ(store.Read(p.ID)->Revision, 1u);
}

// A new document empties the pages and raises the revision by one, while the earlier document's
// file stays in the folder.
TEST_F(StoreTest, NewDocumentDropsTheAnnotationsAndKeepsOldBytes) {
    auto p = created();
    auto first = *store.AddFile(p.ID, "a.pdf", "application/pdf", FileRole::Document,
                                FileContent::of(pdfBytes(20)), "");
    Project edited = first;
    (*edited.Pages)["1"] = {pen()};
    auto saved = *store.Save(edited).project;
    ASSERT_EQ(saved.Pages->size(), 1u);
    auto second = store.AddFile(p.ID, "b.pdf", "application/pdf", FileRole::Document,
                                FileContent::of(pdfBytes(30)), "");
    ASSERT_THAT(second, Succeeds());
    EXPECT_TRUE(second->Pages->empty());
    EXPECT_EQ(second->Revision, saved.Revision + 1);
    EXPECT_TRUE(std::filesystem::exists(tmp.path() + "/" + p.ID + "/" + first.Document->ID));
    // Adding a file does not compare revisions: the stale window's save is refused.
    EXPECT_THAT(store.Save(saved).project, ErrorIs(conflictText));
}

// project.json is written by hand with 199 shots, so a single AddFile reaches 200. The added shot
// takes the file name as caption, the given text and the clock time. At 200, both another
// screenshot and a new document are refused with tooManyShotsText.
TEST_F(StoreTest, TwoHundredScreenshotsAreTheLimitForDocumentsToo) {
    auto p = created();
    Project full = *store.Read(p.ID);
    for (int i = 0; i < 199; ++i)
        full.Shots->push_back({{newHexID(), "s.png", "image/png"}, "s", "", 1});
    ASSERT_THAT(atomicFile(tmp.path() + "/" + p.ID + "/project.json", *encodeProject(full)),
                Succeeds());
    std::string png = "\x89PNG\r\n\x1a\n-png-";
    auto shot = store.AddFile(p.ID, "Schermata.png", "image/png", FileRole::Screenshot,
                              FileContent::of(png), "testo");
    ASSERT_THAT(shot, Succeeds());
    ASSERT_EQ(shot->Shots->size(), 200u);
    const auto& last = shot->Shots->back();
    EXPECT_EQ(last.Caption, "Schermata.png");
    EXPECT_EQ(last.Text, "testo");
    EXPECT_EQ(last.Created, clock.unixMillis());
    EXPECT_THAT(
        store.AddFile(p.ID, "c.png", "image/png", FileRole::Screenshot, FileContent::of(png), ""),
        ErrorIs(tooManyShotsText));
    EXPECT_THAT(store.AddFile(p.ID, "d.pdf", "application/pdf", FileRole::Document,
                              FileContent::of(pdfBytes(10)), ""),
                ErrorIs(tooManyShotsText));
}

TEST_F(StoreTest, FileNamesKeepTheirLastElement) {
    struct Case {
        std::string given, stored;
    };
    const Case cases[] = {
        {"relazione.pdf", "relazione.pdf"},
        {"cartella/sotto/relazione.pdf", "relazione.pdf"},
        {"C:\\Documenti\\relazione.pdf", "relazione.pdf"},
        {"\\relazione.pdf", "relazione.pdf"},
        {std::string(300, 'a'), std::string(240, 'a')},
        // A cut never splits a character.
        {"a" + repeat("è", 150), "a" + repeat("è", 119)},
    };
    for (const auto& c : cases) EXPECT_EQ(baseFileName(c.given), c.stored) << c.given;

    auto p = created();
    auto r = store.AddFile(p.ID, "docs\\relazione.pdf", "application/pdf", FileRole::Document,
                           FileContent::of(pdfBytes(10)), "");
    ASSERT_THAT(r, Succeeds());
    EXPECT_EQ(r->Document->Name, "relazione.pdf");
}

// A non-hex file ID gives badFileIDText and a well-formed unknown one gives fileMissingText. A bad
// project ID gives badProjectText even with a real file ID.
TEST_F(StoreTest, ReadingFiles) {
    auto p = created();
    std::string png = "\x89PNG\r\n\x1a\n-png-";
    auto r =
        *store.AddFile(p.ID, "s.png", "image/png", FileRole::Screenshot, FileContent::of(png), "");
    EXPECT_THAT(store.File(p.ID, "nope"), ErrorIs(badFileIDText));
    EXPECT_THAT(store.File(p.ID, newHexID()), ErrorIs(fileMissingText));
    EXPECT_THAT(store.File("x", r.Shots->back().File.ID), ErrorIs(badProjectText));
    auto f = store.File(p.ID, r.Shots->back().File.ID);
    ASSERT_THAT(f, Succeeds());
    EXPECT_EQ(f->type, "image/png");
    EXPECT_EQ(f->bytes, png);
    // Nothing but the project and its file in the folder: no ".save-" leftovers.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(tmp.path() + "/" + p.ID)) {
        EXPECT_FALSE(e.path().filename().string().starts_with(".save-"));
        ++entries;
    }
    // The two entries are project.json and the screenshot.
    EXPECT_EQ(entries, 2);
}

// A project.json without pages or shots and with an unknown extra key still reads. Pages and shots
// come back present but empty rather than absent. "ai" is not accepted as a project ID.
TEST_F(StoreTest, ReadFillsAbsentPagesAndShots) {
    auto id = newHexID();
    std::filesystem::create_directory(tmp.path() + "/" + id);
    std::ofstream(tmp.path() + "/" + id + "/project.json")
        << "{\"id\":\"" << id << "\",\"name\":\"x\",\"revision\":3,\"extra\":1}";
    auto p = store.Read(id);
    ASSERT_THAT(p, Succeeds());
    EXPECT_TRUE(p->Pages && p->Pages->empty());
    EXPECT_TRUE(p->Shots && p->Shots->empty());
    EXPECT_THAT(store.Read("ai"), ErrorIs(badProjectText));
}

}  // namespace
}  // namespace scribolta::studio
