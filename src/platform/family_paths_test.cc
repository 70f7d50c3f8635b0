// Tests of family paths on the host: normalising, drive folders, exact mapping, look-up
// ignoring case, host paths named as family paths, and the same through a PosixEnv.
#include "platform/family_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix_env.h"
#include "support/test_family.h"

namespace olm {
namespace {

namespace fs = std::filesystem;

// A fresh family root with the Windows-1250 page.
class PathsFixture {
 protected:
  // Expected host paths in the tables: "" for none, "/..." absolute, else below the root.
  std::string Host(const std::string& expected) const {
    // Empty stays empty so cases that name nothing compare against the empty result, and absolute
    // expectations such as "/" for drive Z: or "/tmp/x" pass through untouched; only the rest are
    // placed below the family root.
    if (expected.empty() || expected[0] == '/') return expected;
    return family_.HostPathOf(expected);
  }
  // Intermediate folders are made too, so a case may ask for "dosdevices/d:" before any dosdevices
  // folder exists.
  void MakeFolder(const std::string& relative) { fs::create_directories(Host(relative)); }
  // A symbolic link at relative whose target is below the root (or absolute).
  void Link(const std::string& relative, const std::string& target) {
    // The link's parent is made first because creating the link does not make its folders; the
    // target also goes through Host, so an absolute target such as the root itself stays absolute.
    fs::create_directories(fs::path(Host(relative)).parent_path());
    fs::create_directory_symlink(Host(target), Host(relative));
  }
  // The root's host path as a Z: family path ("Z:\tmp\olm-test-..."), for paths the
  // drives do not hold.
  std::string RootOnZ() const {
    // ToFamily falls back to Z: using the host components as given, not resolved, so the root is
    // spelled here exactly as the family reports it, each "/" turned into "\": a root "/tmp/r"
    // gives "Z:\tmp\r".
    std::string out = "Z:";
    for (char c : family_.root()) out += c == '/' ? '\\' : c;
    return out;
  }

  // Declaration order matters: family_ must exist before paths_ is built from its root, and cp_
  // must be declared before paths_ because FamilyPaths keeps only a reference to the code page,
  // which has to outlive it.
  TestFamily family_;
  CodePage cp_{CodePage::Id::k1250};
  FamilyPaths paths_{family_.root(), cp_};
};

// ---- Normalise

struct NormaliseCase {
  const char* name;
  std::string path;
  std::string current;
  std::string expected;
};

class NormaliseTest : public PathsFixture, public testing::TestWithParam<NormaliseCase> {};

TEST_P(NormaliseTest, Normalises) {
  const NormaliseCase& c = GetParam();
  // Normalise is pure text work: it never touches the file system or the code page, so page bytes
  // come back unchanged.
  EXPECT_EQ(paths_.Normalise(c.path, c.current), c.expected);
}

// "C:foo\bar" ignores the current folder D:\Work because Split takes the drive from the letter and
// starts at its root; "\/server" is a network path because any two leading separators count; "a"
// against "\\server\share" fails because Split recurses on the current folder and returns its
// reason; "D:\a\..\.." empties the components, which yields "D:\".
INSTANTIATE_TEST_SUITE_P(
    Cases, NormaliseTest,
    testing::Values(
        NormaliseCase{"AlreadyNormal", "C:\\FileLoc", "", "C:\\FileLoc"},
        NormaliseCase{"LowerDrive", "d:\\Data\\x.txt", "", "D:\\Data\\x.txt"},
        NormaliseCase{"MixedAndRepeatedSeparators", "c:/a//b\\\\c\\/", "", "C:\\a\\b\\c"},
        NormaliseCase{"DotsDropped", "C:\\a\\.\\b\\..\\c\\.", "", "C:\\a\\c"},
        NormaliseCase{"DotDotClampedAtRoot", "C:\\..\\..\\x", "", "C:\\x"},
        NormaliseCase{"DotDotToRoot", "D:\\a\\..\\..", "", "D:\\"},
        NormaliseCase{"DriveAlone", "c:", "", "C:\\"},
        NormaliseCase{"DriveWithoutSeparator", "C:foo\\bar", "D:\\Work", "C:\\foo\\bar"},
        NormaliseCase{"LeadingBackslashIsDriveC", "\\Temp\\x", "D:\\Work", "C:\\Temp\\x"},
        NormaliseCase{"LeadingSlashIsDriveC", "/Temp", "", "C:\\Temp"},
        NormaliseCase{"LoneSeparator", "\\", "", "C:\\"},
        NormaliseCase{"RelativeName", "x.txt", "C:\\Work", "C:\\Work\\x.txt"},
        NormaliseCase{"RelativeClimbsToRoot", "..\\..\\..\\y", "D:\\Work\\Sub", "D:\\y"},
        NormaliseCase{"RelativeToDriveRoot", "./a", "E:\\", "E:\\a"},
        NormaliseCase{"RelativeDot", ".", "C:\\Work", "C:\\Work"},
        NormaliseCase{"RelativeWithoutCurrentFolder", "sub\\.\\f", "", "C:\\sub\\f"},
        NormaliseCase{"CodePageBytesKept",
                      "C:\\\xC8"
                      "aj",
                      "",
                      "C:\\\xC8"
                      "aj"},
        NormaliseCase{"ServerShare", "\\\\server\\share\\x", "", ""},
        NormaliseCase{"ServerShareSlashes", "//server/share", "", ""},
        NormaliseCase{"ServerMixed", "\\/server", "", ""},
        NormaliseCase{"RelativeToServerShare", "a", "\\\\server\\share", ""},
        NormaliseCase{"NoLetterBeforeColon", "1:\\x", "", ""},
        NormaliseCase{"Empty", "", "C:\\Work", ""}),
    [](const testing::TestParamInfo<NormaliseCase>& info) { return std::string(info.param.name); });

// ---- Drive folders

struct DriveCase {
  const char* name;
  std::vector<std::string> folders;
  std::vector<std::pair<std::string, std::string>> links;  // link, target
  char letter;
  std::string expected;
};

class DriveFolderTest : public PathsFixture, public testing::TestWithParam<DriveCase> {};

TEST_P(DriveFolderTest, FindsTheDrivesFolder) {
  const DriveCase& c = GetParam();
  // Folders are made before links so a link may point at a folder the same case creates.
  for (const std::string& f : c.folders) MakeFolder(f);
  for (const auto& [link, target] : c.links) Link(link, target);
  // DriveFolder checks dosdevices/x: with stat, so a dangling link there fails and drive_d is
  // used; Z: answers "/" before drive_z is tried; a missing drive still names drive_q, and a
  // non-letter gives the empty text, which Host leaves empty.
  EXPECT_EQ(paths_.DriveFolder(c.letter), Host(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DriveFolderTest,
    testing::Values(
        DriveCase{"DriveFolder", {"drive_d"}, {}, 'd', "drive_d"},
        DriveCase{"UpperCaseLetter", {"drive_d"}, {}, 'D', "drive_d"},
        DriveCase{"DosdevicesBeforeDrive", {"drive_d", "dosdevices/d:"}, {}, 'D', "dosdevices/d:"},
        DriveCase{"DosdevicesLink",
                  {"drive_d", "prefix/d"},
                  {{"dosdevices/d:", "prefix/d"}},
                  'D',
                  "dosdevices/d:"},
        DriveCase{
            "DanglingDosdevicesLink", {"drive_d"}, {{"dosdevices/d:", "nowhere"}}, 'D', "drive_d"},
        DriveCase{"ZIsTheHostRoot", {}, {}, 'Z', "/"},
        DriveCase{"DriveZFolderDoesNotCount", {"drive_z"}, {}, 'z', "/"},
        DriveCase{
            "DosdevicesZ", {"prefix/z"}, {{"dosdevices/z:", "prefix/z"}}, 'Z', "dosdevices/z:"},
        DriveCase{"MissingDrive", {}, {}, 'Q', "drive_q"},
        DriveCase{"NotALetter", {}, {}, '1', ""}),
    [](const testing::TestParamInfo<DriveCase>& info) { return std::string(info.param.name); });

class FamilyPathsTest : public PathsFixture, public testing::Test {};

TEST_F(FamilyPathsTest, DriveCIsCreatedWhenFirstNeeded) {
  // Only drive C is created on demand; asking for it must not make other drives.
  EXPECT_EQ(paths_.DriveFolder('c'), Host("drive_c"));
  EXPECT_TRUE(fs::is_directory(Host("drive_c")));
  EXPECT_FALSE(fs::exists(Host("drive_d")));
}

// A missing root is no family: drive C is not made in it, nor the root itself.
TEST_F(FamilyPathsTest, AMissingRootIsNotMade) {
  // With the root gone, create_directory cannot make drive_c because it creates no parents; the
  // error is swallowed and the missing folder's name is returned without being cached.
  fs::remove_all(family_.root());
  EXPECT_EQ(paths_.DriveFolder('c'), Host("drive_c"));
  EXPECT_FALSE(fs::exists(family_.root()));
}

TEST_F(FamilyPathsTest, DriveFolderIsKeptOnceFoundAndAMissingOneIsLookedUpAgain) {
  // Drive D is cached on its first look-up, so a dosdevices entry made afterwards is never seen;
  // drive E was missing and therefore not cached, so its later dosdevices entry wins.
  MakeFolder("drive_d");
  EXPECT_EQ(paths_.DriveFolder('D'), Host("drive_d"));
  MakeFolder("dosdevices/d:");
  EXPECT_EQ(paths_.DriveFolder('D'), Host("drive_d"));

  EXPECT_EQ(paths_.DriveFolder('E'), Host("drive_e"));
  MakeFolder("dosdevices/e:");
  EXPECT_EQ(paths_.DriveFolder('E'), Host("dosdevices/e:"));
}

TEST_F(FamilyPathsTest, FilesGoThroughALinkedDosdevice) {
  MakeFolder("prefix/d");
  Link("dosdevices/d:", "prefix/d");
  family_.WriteHostFile("prefix/d/Data/Prices", "x");
  // The exact host path ".../dosdevices/d:/DATA/prices" does not exist, so the walk starts at the
  // unresolved link and matches Data and then Prices through it; the result keeps the link's
  // spelling, and equivalent confirms that it reaches the file behind the link.
  std::string host = paths_.ToHost("D:\\DATA\\prices", {});
  EXPECT_EQ(host, Host("dosdevices/d:/Data/Prices"));
  EXPECT_TRUE(fs::equivalent(host, Host("prefix/d/Data/Prices")));
}

// ---- MapExact

struct MapCase {
  const char* name;
  std::string path;
  std::string current;
  std::string expected;  // as in PathsFixture::Host
};

class MapExactTest : public PathsFixture, public testing::TestWithParam<MapCase> {};

TEST_P(MapExactTest, MapsWithTheCaseGiven) {
  const MapCase& c = GetParam();
  // MapExact looks at no entries below the drive folders: "D:\x" maps to drive_d/x although
  // drive_d is missing, "Z:\..\etc" climbs no higher than "/", and a drive root maps to its folder
  // with no trailing slash.
  EXPECT_EQ(paths_.MapExact(c.path, c.current), Host(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MapExactTest,
    testing::Values(MapCase{"FileLoc", "C:\\FileLoc", "", "drive_c/FileLoc"},
                    MapCase{"DriveRoot", "c:\\", "", "drive_c"},
                    MapCase{"Separators", "c:/Data\\\\Prices/", "", "drive_c/Data/Prices"},
                    MapCase{"DotDotClamped", "C:\\a\\..\\..\\b", "", "drive_c/b"},
                    MapCase{"ZDrive", "Z:\\tmp\\x", "", "/tmp/x"}, MapCase{"ZRoot", "z:", "", "/"},
                    MapCase{"ZDotDot", "Z:\\..\\etc", "", "/etc"},
                    MapCase{"MissingDrive", "D:\\x", "", "drive_d/x"},
                    MapCase{"RelativeCodePageName",
                            "\xE8"
                            "aj",
                            "C:\\Data",
                            "drive_c/Data/\xC4\x8D"
                            "aj"},
                    MapCase{"UndefinedByte", "C:\\a\x81", "", "drive_c/a\xC2\x81"},
                    MapCase{"ServerShare", "\\\\server\\share", "", ""}),
    [](const testing::TestParamInfo<MapCase>& info) { return std::string(info.param.name); });

// ---- Paths the host cannot hold name nothing

struct UnholdableCase {
  const char* name;
  std::string path;
  std::string why;  // empty: the host holds it
};

class HostCannotHoldTest : public PathsFixture, public testing::TestWithParam<UnholdableCase> {};

TEST_P(HostCannotHoldTest, NamesNothingAndSaysWhy) {
  const UnholdableCase& c = GetParam();
  // Every case uses the current folder "C:\Data", so relative ones such as "a:b:c" go through the
  // same checks that an absolute path does.
  EXPECT_EQ(paths_.HostCannotHold(c.path, "C:\\Data"), c.why);
  // When a reason is given, both mapping calls must also name nothing, which shows that the check
  // and the mappings share Split and Map.
  if (!c.why.empty()) {
    EXPECT_EQ(paths_.MapExact(c.path, "C:\\Data"), "");
    EXPECT_EQ(paths_.ToHost(c.path, "C:\\Data"), "");
  } else if (c.path[0] != '\\') {
    EXPECT_NE(paths_.MapExact(c.path, "C:\\Data"), "");
  }
}

// This text is compared by value with the reason that Split returns, so it must match that wording
// exactly.
const std::string kColonWhy = "a colon that does not follow a drive letter";

// "CC:\..\x" and "a:b:c" fail because a colon is found at index 2 or later; ":\x" fails on its
// leading colon, and "1:\x" because a non-letter stands before the colon. The 128-byte name passes
// the family-side length but fails after ToUtf8 on host bytes. Each 250-byte name in the long path
// passes the 255-byte limit, so only the 4095-byte path limit can reject it.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostCannotHoldTest,
    testing::Values(UnholdableCase{"DeviceName", "NUL:", kColonWhy},
                    UnholdableCase{"TwoLetterDrive", "CC:\\..\\x", kColonWhy},
                    UnholdableCase{"ColonFirst", ":\\x", kColonWhy},
                    UnholdableCase{"DigitDrive", "1:\\x", kColonWhy},
                    UnholdableCase{"ColonInName", "C:\\Data\\a:b", kColonWhy},
                    UnholdableCase{"RelativeWithColon", "a:b:c", kColonWhy},
                    UnholdableCase{"NulByte", std::string("C:\\a\0b", 6), "a NUL byte"},
                    UnholdableCase{"NameOf255", "C:\\" + std::string(255, 'n'), ""},
                    UnholdableCase{"NameOf256", "C:\\" + std::string(256, 'n'),
                                   "a name over 255 bytes"},
                    // 128 letters of 1250 that take two bytes each in the host's UTF-8.
                    UnholdableCase{"NameOver255HostBytes", "C:\\" + std::string(128, '\xE8'),
                                   "a name over 255 bytes"},
                    UnholdableCase{"PathOver4095",
                                   "C:" +
                                       [] {
                                         std::string p;
                                         // Twenty components of a separator plus 250 letters make
                                         // 5020 bytes, so the whole path is over the limit while
                                         // every single name stays within it.
                                         for (int i = 0; i < 20; ++i)
                                           p += "\\" + std::string(250, 'p');
                                         return p;
                                       }(),
                                   "a path over 4095 bytes"},
                    UnholdableCase{"NetworkNamesNothingByRule", "\\\\server\\share", ""},
                    UnholdableCase{"DriveLetter", "d:x", ""}),
    [](const testing::TestParamInfo<UnholdableCase>& info) {
      return std::string(info.param.name);
    });

// ---- ToHost: existing names found ignoring case

class ToHostTest : public PathsFixture, public testing::TestWithParam<MapCase> {
 protected:
  void SetUp() override {
    // The swap file is written in lower case so that the swap case can show that its name is not
    // searched for.
    family_.WriteHostFile("drive_c/Data/Prices", "x");
    MakeFolder("drive_c/Data/Sub");
    family_.WriteHostFile(
        "drive_c/\xC4\x8C"
        "aj",
        "x");                                           // Čaj
    family_.WriteHostFile("drive_c/caf\xC3\xA9", "x");  // café
    family_.WriteHostFile(
        "drive_c/\xCE\xA9"
        "mega",
        "x");  // Ωmega: not in 1250
    // Both spellings can coexist only on a file system that distinguishes case, which the
    // smallest-name rule in ToHost relies on.
    family_.WriteHostFile("drive_c/dup", "x");
    family_.WriteHostFile("drive_c/DUP", "x");
    family_.WriteHostFile("drive_c/Data/kwb.root.prices.tmp", "x");
  }
};

TEST_P(ToHostTest, FindsExistingNamesIgnoringCase) {
  const MapCase& c = GetParam();
  // When the first components are missing in the given case, the swap name still gets its folder
  // from a case-insensitive walk, but "KWB.Root.Prices.TMP" is appended as given. If "New" is
  // missing the walk stops, and "prices" keeps its own case even though Data holds Prices. A digit
  // in ".~n3w" stops the name being a companion, so it is kept as given. "DUP" beats "dup" because
  // upper-case bytes sort first, and a host name whose page form does not convert back to the same
  // bytes is skipped.
  EXPECT_EQ(paths_.ToHost(c.path, c.current), Host(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToHostTest,
    testing::Values(MapCase{"Exact", "C:\\Data\\Prices", "", "drive_c/Data/Prices"},
                    MapCase{"OtherCase", "c:\\DATA\\prices", "", "drive_c/Data/Prices"},
                    MapCase{"Folder", "C:\\data\\SUB\\", "", "drive_c/Data/Sub"},
                    // A swap name: its folder found, the name never searched for.
                    MapCase{"SwapNameAsGiven", "c:\\data\\KWB.Root.Prices.TMP", "",
                            "drive_c/Data/KWB.Root.Prices.TMP"},
                    MapCase{"MissingLastKeepsItsCase", "C:\\data\\sub\\NewFile.Txt", "",
                            "drive_c/Data/Sub/NewFile.Txt"},
                    MapCase{"MissingMiddleKeepsTheRest", "C:\\DATA\\New\\prices", "",
                            "drive_c/Data/New/prices"},
                    // A companion sits by its file's own name, found or not.
                    MapCase{"CompanionOfAFileInOtherCase", "c:\\DATA\\PRICES.~journal", "",
                            "drive_c/Data/Prices.~journal"},
                    MapCase{"CompanionNormalisedFirst", "c:\\data\\.\\PRICES.~journal\\.", "",
                            "drive_c/Data/Prices.~journal"},
                    MapCase{"CompanionOfAMissingFile", "C:\\data\\Nothing.~new", "",
                            "drive_c/Data/Nothing.~new"},
                    MapCase{"NotACompanionWithADigit", "c:\\data\\PRICES.~n3w", "",
                            "drive_c/Data/PRICES.~n3w"},
                    MapCase{"CodePageSmallLetter",
                            "C:\\\xE8"
                            "aj",
                            "",
                            "drive_c/\xC4\x8C"
                            "aj"},
                    MapCase{"CodePageCapitals",
                            "C:\\\xC8"
                            "AJ",
                            "",
                            "drive_c/\xC4\x8C"
                            "aj"},
                    MapCase{"AcuteCapital", "C:\\CAF\xC9", "", "drive_c/caf\xC3\xA9"},
                    MapCase{"NameThePageCannotHold", "C:\\?MEGA", "", "drive_c/?MEGA"},
                    MapCase{"SeveralMatchesSmallestWins", "C:\\Dup", "", "drive_c/DUP"},
                    MapCase{"Relative", "prices", "c:\\data", "drive_c/Data/Prices"},
                    MapCase{"MissingDrive", "d:\\data", "", "drive_d/data"},
                    MapCase{"ServerShare", "\\\\server\\Data", "", ""}),
    [](const testing::TestParamInfo<MapCase>& info) { return std::string(info.param.name); });

TEST_F(FamilyPathsTest, WesternPageFoldsItsOwnLetters) {
  // A separate FamilyPaths with the Windows-1252 page; it is declared after the page it refers to,
  // and it shares the fixture's root.
  CodePage western(CodePage::Id::k1252);
  FamilyPaths paths(family_.root(), western);
  family_.WriteHostFile(
      "drive_c/\xC5\x93uvre/Ma\xC3\xB1"
      "ana",
      "x");  // œuvre/Mañana
  EXPECT_EQ(paths.ToHost("C:\\\x8CUVRE\\MA\xD1"
                         "ANA",
                         {}),
            Host("drive_c/\xC5\x93uvre/Ma\xC3\xB1"
                 "ana"));
}

// ---- ToFamily

struct FamilyCase {
  const char* name;
  std::string host;      // as in PathsFixture::Host
  std::string expected;  // "{ROOT}" stands for the root as a Z: path
};

class ToFamilyTest : public PathsFixture, public testing::TestWithParam<FamilyCase> {
 protected:
  void SetUp() override {
    // drive_z exists on disk but is no drive: Z: maps to "/", and DefinedDrives counts drive_x
    // folders only for letters before z. Drive F links to a folder inside drive C, so two drives
    // hold the paths below it, and "alias" reaches the whole root through a link.
    MakeFolder("drive_c/Temp");
    MakeFolder("drive_c/Nested");
    MakeFolder("drive_d");
    MakeFolder("drive_z");
    MakeFolder("shared/e");
    Link("dosdevices/e:", "shared/e");
    Link("dosdevices/f:", "drive_c/Nested");
    Link("alias", family_.root());
  }
};

TEST_P(ToFamilyTest, NamesHostPaths) {
  const FamilyCase& c = GetParam();
  std::string expected = c.expected;
  // A prefix test: rfind from position 0 matches only at the start.
  if (expected.rfind("{ROOT}", 0) == 0) expected = RootOnZ() + expected.substr(6);
  // Paths that do not exist yet are resolved only as far as they exist. A folder holds a path only
  // when a "/" follows its name, so NestedX stays on C:. The longer resolved folder of F: beats
  // C:, and "alias" is resolved to the real root. Paths that no drive holds keep their unresolved
  // components behind Z:.
  EXPECT_EQ(paths_.ToFamily(Host(c.host)), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToFamilyTest,
    testing::Values(
        FamilyCase{"DriveC", "drive_c/Temp", "C:\\Temp"},
        FamilyCase{"DriveRoot", "drive_c", "C:\\"}, FamilyCase{"TrailingSlash", "drive_c/", "C:\\"},
        FamilyCase{"Untidy", "drive_c//Temp/./New/../Newer/", "C:\\Temp\\Newer"},
        FamilyCase{"NotYetExisting", "drive_c/Temp/missing/deeper", "C:\\Temp\\missing\\deeper"},
        FamilyCase{"CodePageName",
                   "drive_c/\xC4\x8C"
                   "aj",
                   "C:\\\xC8"
                   "aj"},
        FamilyCase{"OtherDrive", "drive_d/x", "D:\\x"},
        FamilyCase{"DosdevicesTarget", "shared/e/f", "E:\\f"},
        FamilyCase{"DosdevicesLinkItself", "dosdevices/e:/f", "E:\\f"},
        FamilyCase{"LongestMatchWins", "drive_c/Nested/x", "F:\\x"},
        FamilyCase{"PrefixOnlyAtASeparator", "drive_c/NestedX", "C:\\NestedX"},
        FamilyCase{"RootThroughALink", "alias/drive_c/Temp", "C:\\Temp"},
        FamilyCase{"DriveZFolderIsNoDrive", "drive_z/x", "{ROOT}\\drive_z\\x"},
        FamilyCase{"UndefinedDrive", "drive_q/x", "{ROOT}\\drive_q\\x"},
        FamilyCase{"HostRoot", "/", "Z:\\"},
        FamilyCase{"OutsideRoot", "/nonexistent-olm//a/./b/", "Z:\\nonexistent-olm\\a\\b"},
        FamilyCase{"OutsideRootNotInPage", "/nonexistent-olm/\xCE\xA9", "Z:\\nonexistent-olm\\?"}),
    [](const testing::TestParamInfo<FamilyCase>& info) { return std::string(info.param.name); });

TEST_F(FamilyPathsTest, FamilyPathsSurviveTheRoundTrip) {
  MakeFolder("drive_d");
  MakeFolder("shared/e");
  Link("dosdevices/e:", "shared/e");
  // Each input is already in normal form (upper-case drive, "\" separators, "\" for a drive root),
  // so it can come back unchanged; E: goes out through its dosdevices link and comes back through
  // its resolved folder.
  for (std::string path : {"C:\\Temp\\a", "C:\\", "D:\\x\\y", "E:\\f", "Z:\\nonexistent-olm\\q",
                           "C:\\\xC8"
                           "aj\\\x9A"
                           "e"}) {
    EXPECT_EQ(paths_.ToFamily(paths_.MapExact(path, {})), path);
  }
}

// ---- Through the host layer

class PosixEnvPathsTest : public testing::Test {
 protected:
  TestFamily family_;
  // env_ is built from the family's settings, so family_ must be declared first.
  PosixEnv env_{family_.Settings()};
};

TEST_F(PosixEnvPathsTest, StatFindsOtherCaseAndReportsTheRealName) {
  family_.WriteHostFile("drive_c/Data/Prices", "12345");
  family_.WriteHostFile(
      "drive_c/\xC4\x8C"
      "aj",
      "");
  // The file is written as Prices, so the name reported must be the one the folder holds, not the
  // case that was asked for.
  auto info = env_.Stat("c:\\DATA\\prices");
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->bare_name, "Prices");
  EXPECT_FALSE(info->is_folder);
  EXPECT_EQ(info->length, 5);

  auto folder = env_.Stat("C:\\data");
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(folder->bare_name, "Data");
  EXPECT_TRUE(folder->is_folder);

  // The same page letter given in small and capital form must find the file written with the
  // capital, and report it in the page's bytes.
  auto tea = env_.Stat(
      "C:\\\xE8"
      "AJ");
  ASSERT_TRUE(tea.has_value());
  EXPECT_EQ(tea->bare_name,
            "\xC8"
            "aj");

  EXPECT_FALSE(env_.Stat("C:\\Data\\Missing").has_value());
  // A network path names nothing, so Stat must give no value rather than a file.
  EXPECT_FALSE(env_.Stat("\\\\server\\Data\\Prices").has_value());
}

TEST_F(PosixEnvPathsTest, HostPathOfFileLoc) {
  // The expected path is spelled out as root plus "/drive_c/FileLoc" to pin the layout of drive C
  // below the root.
  EXPECT_EQ(env_.HostPath("C:\\FileLoc"), family_.root() + "/drive_c/FileLoc");
  EXPECT_EQ(env_.HostPath("\\\\server\\share"), "");
}

TEST_F(PosixEnvPathsTest, ApplicationFolderDefaultsToOlmFolderAndIsCreated) {
  EXPECT_EQ(env_.ApplicationFolder(), "C:\\OLM\\olm");
  EXPECT_TRUE(fs::is_directory(family_.HostPathOf("drive_c/OLM/olm")));
}

TEST_F(PosixEnvPathsTest, FolderVariablesGiveFamilyPaths) {
  const char* kVariable = "OLM_TEST_FOLDER_VARIABLE";
  struct {
    std::string value;
    std::string expected;
  } cases[] = {
      {family_.root() + "/drive_c/Temp", "C:\\Temp"},  // drive_c made on the way
      {family_.root() + "/drive_c/Temp/", "C:\\Temp"},
      {"/tmp", "Z:\\tmp"},
      {"D:\\x", "D:\\x"},
  };
  for (const auto& c : cases) {
    ::setenv(kVariable, c.value.c_str(), 1);
    // A trailing slash makes no difference, "/tmp" lies outside every drive and so lands on Z:,
    // and a value that is already a family path comes back as given.
    EXPECT_EQ(env_.FolderVariable(kVariable), c.expected) << c.value;
  }
  ::unsetenv(kVariable);
  // Once the variable is unset, the result is the empty text.
  EXPECT_EQ(env_.FolderVariable(kVariable), "");
}

}  // namespace
}  // namespace olm

namespace olm {
namespace {

TEST(CompanionTest, OfASymbolicLinkLiesBesideWhatItLeadsTo) {
  TestFamily family;
  CodePage cp(CodePage::Id::k1250);
  FamilyPaths paths(family.root(), cp);
  family.WriteHostFile("drive_c/Real/Bank", "k=v\r\n");
  std::filesystem::create_directories(family.HostPathOf("drive_c/Data"));
  // A file link, not a folder link: the companion must follow it to the file that Link leads to.
  std::filesystem::create_symlink(family.HostPathOf("drive_c/Real/Bank"),
                                  family.HostPathOf("drive_c/Data/Link"));
  const std::string journal = family.HostPathOf("drive_c/Real/Bank.~journal");
  // "C:\Data\LINK" is missing in that case, so ToHost finds Link ignoring case, lstat reports a
  // link, and realpath turns it into drive_c/Real/Bank before ".~journal" is appended; the second
  // spelling reaches the same file directly.
  EXPECT_EQ(paths.ToHost("C:\\Data\\LINK.~journal", {}), journal);
  EXPECT_EQ(paths.ToHost("c:\\real\\bank.~journal", {}), journal);
}

TEST(CompanionSuffixTest, LettersAfterDotTildeCloseTheName) {
  const struct {
    const char* path;
    size_t start;
  } cases[] = {
      {"C:\\Sub\\..~l", std::string_view::npos},
      {"C:\\Sub\\...~l", std::string_view::npos},
      {"C:\\a..~new", 5},
      {"C:\\Data\\Bank.~journal", 12},
      {"Bank.~new", 4},
      {"C:\\Data\\Bank.~", std::string_view::npos},
      {"C:\\Data\\.~new", std::string_view::npos},
      {"C:.~new", std::string_view::npos},
      {"C:\\a.~tlp\\b", std::string_view::npos},
      {"C:\\Bank.~new.txt", std::string_view::npos},
      {"C:\\Bank.~x y", std::string_view::npos},
  };
  // "..~l" and "...~l" leave ".." as the stem, so neither is a companion. In "C:\a..~new" the last
  // ".~" is at index 5, leaving the stem "a.". In "C:.~new" the colon ends the stem, which leaves
  // it empty. Everything after ".~" must be letters, so a separator, a dot or a space rejects the
  // name.
  for (const auto& c : cases) EXPECT_EQ(CompanionSuffixStart(c.path), c.start) << c.path;
}

}  // namespace
}  // namespace olm
