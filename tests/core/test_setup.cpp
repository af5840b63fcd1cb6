/*
 * Pins down the life of a network setup: its start values, fields parsed from text, checks before
 * use, and the data file names kept with the network. Parsing and checking share a convention:
 * text without a number becomes -999, which validate_setup then refuses or corrects like other
 * out-of-range values. The validation tests start from valid_setup and change a few fields, so an
 * outcome can be traced to that change. The order of the checks is tested too, since corrections
 * made before a failure stay in the setup.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>

#include <unistd.h>

#include "core/net_setup.h"

using namespace tarn;

namespace {

// A setup that passes every rule; each case breaks or corrects one field.
NET_SETUP valid_setup() {
  // The defaults go in first because setup_defaults resets fields such as layer_count. The result
  // is a 2-2-1 network with the smallest layer count that validate_setup accepts.
  NET_SETUP setup;
  setup_defaults(setup);
  setup.layer_count = 3;
  setup.layers[0].node_count = 2;
  setup.layers[1].node_count = 2;
  setup.layers[2].node_count = 1;
  setup.eta = 0.1f;
  setup.alpha = 0.8f;
  setup.iteration_limit = 1000;
  setup.learn_start = 100;
  setup.input_file = "iris.dat";
  setup.target_file = "iris.dat";
  setup.input_column = 1;
  setup.target_column = 5;
  return setup;
}

}  // namespace

TEST(SetupDefaults, SetsTheProgramStartValues) {
  // Some fields start dirty, so the test shows that old values are overwritten, not merely that a
  // new NET_SETUP happens to hold the defaults.
  NET_SETUP setup;
  setup.network_name = "old";
  setup.layer_count = 5;
  setup.recall_input_file = "x";
  setup_defaults(setup);
  EXPECT_EQ(setup.network_name, "");
  EXPECT_EQ(setup.stop_request, STOP_NO_RUN_WINDOW);
  EXPECT_EQ(setup.report_rate, 10);
  EXPECT_EQ(setup.eta_min, 0.001f);
  EXPECT_EQ(setup.eta_max, 1.0f);
  EXPECT_EQ(setup.run_mode, RUN_NONE);
  EXPECT_EQ(setup.fully_connected, 1);
  EXPECT_EQ(setup.layer_count, 0);
  EXPECT_EQ(setup.save_rate, 500);
  EXPECT_EQ(setup.recall_input_file, "none");
  EXPECT_EQ(setup.recall_target_file, "none");
  EXPECT_EQ(setup.recall_input_column, 1);
  EXPECT_EQ(setup.recall_target_column, 1);
  EXPECT_EQ(setup.network_file, nullptr);
}

TEST(SetupDefaults, OpensTheNetworkPathOrForgetsIt) {
  auto path = std::filesystem::temp_directory_path() /
              ("tarn_setup_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".net");
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("TARNV1.0\r\n", f);
    std::fclose(f);
  }
  NET_SETUP setup;
  // network_path is both input and result, so it has to be set before the call: setup_defaults
  // opens the file it names, keeps the path on success and empties it on failure. The open FILE is
  // left to the caller to close.
  setup.network_path = path.string();
  setup_defaults(setup);
  ASSERT_NE(setup.network_file, nullptr);
  EXPECT_EQ(setup.network_path, path.string());
  // Opened for updating without truncation.
  char buffer[16] = {};
  EXPECT_EQ(std::fread(buffer, 1, 10, setup.network_file), 10u);
  EXPECT_STREQ(buffer, "TARNV1.0\r\n");
  std::fclose(setup.network_file);
  std::filesystem::remove(path);

  NET_SETUP missing;
  missing.network_path = (path.parent_path() / "no_such_dir_tarn" / "x.net").string();
  setup_defaults(missing);
  EXPECT_EQ(missing.network_file, nullptr);
  EXPECT_EQ(missing.network_path, "");
}

// A number is read from the front of the text: leading spaces and a sign are taken, and reading
// stops at the first character that does not fit. Values beyond the target type are clamped, so
// 70000 becomes 32767 in 16 bits.
TEST(ParseSetupField, IntegersFollowTheScanConventions) {
  struct Case {
    const char* text;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"12", 12},  {"  -5", -5}, {"+7xyz", 7},     {"1_000", 1},     {"", -999},         {"abc", -999},
      {"-", -999}, {"  ", -999}, {"32767", 32767}, {"70000", 32767}, {"-70000", -32768},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    // 3 is not among the expected results, so a call that left the value alone would fail.
    std::int16_t value = 3;
    parse_setup_field(text, value);
    EXPECT_EQ(value, c.expected) << '"' << c.text << '"';
  }
  std::string text = "1_000";
  std::int32_t limit = 0;
  parse_setup_field(text, limit);
  EXPECT_EQ(limit, 1);
  EXPECT_EQ(text, "1 000");  // changed in place
  text = "99999999999";
  parse_setup_field(text, limit);
  EXPECT_EQ(limit, 2147483647);
  text = "letters";
  parse_setup_field(text, limit);
  EXPECT_EQ(limit, -999);
}

TEST(ParseSetupField, FloatsAndTexts) {
  std::string text = " 0.25abc";
  float value = 0.0f;
  parse_setup_field(text, value);
  EXPECT_EQ(value, 0.25f);
  text = "x";
  parse_setup_field(text, value);
  EXPECT_EQ(value, -999.0f);
  text = "-1e-3";
  parse_setup_field(text, value);
  EXPECT_EQ(value, -0.001f);

  std::string name;
  // These 107 characters are cut to the given capacity, and the underscores become spaces as they
  // do in number fields.
  text = "my_net_" + std::string(100, 'a');
  parse_setup_field(text, name, NETWORK_NAME_CAPACITY);
  EXPECT_EQ(name.size(), NETWORK_NAME_CAPACITY);
  EXPECT_EQ(name.substr(0, 7), "my net ");
}

TEST(ValidateSetup, EachRuleRefusesWithItsMessage) {
  struct Case {
    const char* what;
    void (*change)(NET_SETUP&);
    const char* message;
  };
  // NaN has its own cases because ordering comparisons with it are false: a check for below 0 or
  // above 5 would let it through, so the rule has to require a value inside the range.
  const Case cases[] = {
      {"blank layer count", [](NET_SETUP& s) { s.layer_count = -999; }, "Number of Layers must be between 3 and 10"},
      {"two layers", [](NET_SETUP& s) { s.layer_count = 2; }, "Number of Layers must be between 3 and 10"},
      {"eleven layers", [](NET_SETUP& s) { s.layer_count = 11; }, "Number of Layers must be between 3 and 10"},
      {"coefficient above 5", [](NET_SETUP& s) { s.fast_prop_coefficient = 5.001f; },
       "Back Prop Coefficient must be between 0 and 5"},
      {"coefficient < 0", [](NET_SETUP& s) { s.fast_prop_coefficient = -0.1f; },
       "Back Prop Coefficient must be between 0 and 5"},
      {"coefficient NaN", [](NET_SETUP& s) { s.fast_prop_coefficient = NAN; },
       "Back Prop Coefficient must be between 0 and 5"},
      {"eta_min 0", [](NET_SETUP& s) { s.eta_min = 0.0f; }, "ETA minimum must be between 0. and 1."},
      {"eta_max > 1", [](NET_SETUP& s) { s.eta_max = 1.01f; }, "ETA maximum must be between 0. and 1."},
      {"input nodes", [](NET_SETUP& s) { s.layers[0].node_count = 0; }, "Input layer has an invalid number of nodes"},
      {"output nodes", [](NET_SETUP& s) { s.layers[2].node_count = -3; },
       "Output layer has an invalid number of nodes"},
      {"second hidden",
       [](NET_SETUP& s) {
         // With four layers the hidden ones are at index 1 and 2, and the message counts them from
         // 1. The output layer gets a valid count so that only the second hidden layer is wrong.
         s.layer_count = 4;
         s.layers[1].node_count = 3;
         s.layers[2].node_count = 0;
         s.layers[3].node_count = 1;
       },
       "Hidden layer 2 has an invalid number of nodes"},
      {"iterations", [](NET_SETUP& s) { s.iteration_limit = 0; }, "Iteration number not set correctly"},
      {"eta 0", [](NET_SETUP& s) { s.eta = 0.0f; }, "Set Learn rate ETA between 0. and 1."},
      {"eta NaN", [](NET_SETUP& s) { s.eta = std::numeric_limits<float>::quiet_NaN(); },
       "Set Learn rate ETA between 0. and 1."},
      {"alpha > 1", [](NET_SETUP& s) { s.alpha = 1.5f; }, "Set Learn momentum ALPHA between 0. and 1."},
      {"alpha NaN", [](NET_SETUP& s) { s.alpha = std::numeric_limits<float>::quiet_NaN(); },
       "Set Learn momentum ALPHA between 0. and 1."},
      {"input column", [](NET_SETUP& s) { s.input_column = 0; }, "Set starting column for input data."},
      {"target column", [](NET_SETUP& s) { s.target_column = -999; }, "Set starting column for target data."},
      {"input none", [](NET_SETUP& s) { s.input_file = "none"; }, "Set a valid input node file name."},
      {"target none", [](NET_SETUP& s) { s.target_file = "none"; }, "Set a valid target file name."},
  };
  for (const Case& c : cases) {
    NET_SETUP setup = valid_setup();
    c.change(setup);
    auto message = validate_setup(setup);
    ASSERT_TRUE(message.has_value()) << c.what;
    EXPECT_EQ(*message, c.message) << c.what;
  }
}

TEST(ValidateSetup, BoundariesThatPass) {
  // 5 passes where 5.001 is refused, and alpha may be exactly 0 while eta may not. eta_min and
  // eta_max are not compared with each other. The none marker is case-sensitive, so None counts as
  // a file name. A layer of 16001 nodes passes here, although new_vector and new_matrix refuse a
  // row of that size.
  const std::pair<const char*, void (*)(NET_SETUP&)> cases[] = {
      {"coefficient 2.999", [](NET_SETUP& s) { s.fast_prop_coefficient = 2.999f; }},
      // The training run window takes up to 5, and what it saves must load.
      {"coefficient 3", [](NET_SETUP& s) { s.fast_prop_coefficient = 3.0f; }},
      {"coefficient 5", [](NET_SETUP& s) { s.fast_prop_coefficient = 5.0f; }},
      {"coefficient 0", [](NET_SETUP& s) { s.fast_prop_coefficient = 0.0f; }},
      {"eta_min 1", [](NET_SETUP& s) { s.eta_min = 1.0f; }},
      {"eta_min above eta_max",
       [](NET_SETUP& s) {
         s.eta_min = 0.9f;
         s.eta_max = 0.1f;
       }},
      {"alpha 0", [](NET_SETUP& s) { s.alpha = 0.0f; }},
      {"alpha 1", [](NET_SETUP& s) { s.alpha = 1.0f; }},
      {"ten layers",
       [](NET_SETUP& s) {
         s.layer_count = 10;
         for (int i = 0; i < 10; ++i) s.layers[i].node_count = 1;
       }},
      {"input file None", [](NET_SETUP& s) { s.input_file = "None"; }},
      {"16001 nodes", [](NET_SETUP& s) { s.layers[1].node_count = 16001; }},
  };
  for (const auto& [what, change] : cases) {
    NET_SETUP setup = valid_setup();
    change(setup);
    EXPECT_EQ(validate_setup(setup), std::nullopt) << what;
  }
}

TEST(ValidateSetup, SilentCorrectionsStayWhenALaterRuleFails) {
  struct Case {
    std::int16_t report_rate;
    std::int16_t expected;
  };
  // The report rate is pulled into 1 to 32000 rather than refused: 0, -5 and -999 become 1, 32001
  // becomes 32000, and 7 stays.
  for (Case c : {Case{0, 1}, Case{-5, 1}, Case{-999, 1}, Case{32001, 32000}, Case{32000, 32000}, Case{7, 7}}) {
    NET_SETUP setup = valid_setup();
    setup.report_rate = c.report_rate;
    setup.learn_start = -4;
    setup.save_rate = -1;
    setup.eta = 2.0f;  // fails after the report rate, before the save rate
    EXPECT_EQ(validate_setup(setup), "Set Learn rate ETA between 0. and 1.");
    EXPECT_EQ(setup.report_rate, c.expected);
    // Nothing is rolled back on failure: learn_start went from -4 to 0 before eta was refused,
    // while save_rate keeps -1 because its rule was not reached.
    EXPECT_EQ(setup.learn_start, 0);
    EXPECT_EQ(setup.save_rate, -1);
  }
  NET_SETUP setup = valid_setup();
  setup.save_rate = -1;
  EXPECT_EQ(validate_setup(setup), std::nullopt);
  EXPECT_EQ(setup.save_rate, 0);
}

TEST(ValidateSetup, FirstFailureWins) {
  NET_SETUP setup = valid_setup();
  // Of the three broken rules, the node count is reported although it is set last here: the order
  // of the checks decides, not that of the assignments.
  setup.eta = 5.0f;
  setup.input_file = "none";
  setup.layers[0].node_count = 0;
  EXPECT_EQ(validate_setup(setup), "Input layer has an invalid number of nodes");
}

// Data file names as a network file holds them: bare in the network's own
// folder, full paths elsewhere, and rewritten when the network is saved into
// another folder so that they still name the same files.
TEST(DataFileNames, StoredAndMovedNames) {
  EXPECT_EQ(stored_file_name("/a/b/x.dat", "/a/b"), "x.dat");
  EXPECT_EQ(stored_file_name("/a/b/x.dat", "/a/b/"), "x.dat");
  EXPECT_EQ(stored_file_name("/a/c/x.dat", "/a/b"), "/a/c/x.dat");
  // The slash, the run of d and the 6 characters of /x.dat add up to FILE_NAME_CAPACITY exactly,
  // so a name of that length still fits. One more character gives an empty name, not a shortened
  // one that would point at another file.
  const std::string at_limit = "/" + std::string(FILE_NAME_CAPACITY - 7, 'd') + "/x.dat";
  ASSERT_EQ(at_limit.size(), FILE_NAME_CAPACITY);
  EXPECT_EQ(stored_file_name(at_limit, "/a"), at_limit);
  EXPECT_EQ(stored_file_name(at_limit + "x", "/a"), "");

  struct Case {
    const char *name, *from, *to, *moved;
  };
  // A relative name is taken from the old folder and then expressed for the new one: sub/x.dat in
  // /a/b is /a/b/sub/x.dat, which is just x.dat once the network is in /a/b/sub.
  const Case cases[] = {
      {"x.dat", "/a/b", "/a/c", "/a/b/x.dat"},    {"x.dat", "/a/b", "/a/b/", "x.dat"},
      {"sub/x.dat", "/a/b", "/a/b/sub", "x.dat"}, {"../x.dat", "/a/b", "/q", "/a/x.dat"},
      {"/a/c/x.dat", "/a/b", "/a/c", "x.dat"},    {"/z/x.dat", "/a/b", "/a/c", "/z/x.dat"},
      {"none", "/a/b", "/a/c", "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(moved_file_name(c.name, c.from, c.to), c.moved) << c.name << " " << c.to;

  NET_SETUP setup;
  setup.network_dir = "/a/b";
  setup.input_file = "in.dat";
  setup.target_file = "none";
  // The result tells whether a name was rewritten. A trailing slash does not make another folder,
  // so the first call changes nothing.
  EXPECT_FALSE(move_data_file_names(setup, "/a/b/"));
  EXPECT_EQ(setup.input_file, "in.dat");
  EXPECT_TRUE(move_data_file_names(setup, "/a"));
  EXPECT_EQ(setup.input_file, "/a/b/in.dat");
  EXPECT_EQ(setup.target_file, "none");
}

// A folder reached through a link is the folder itself: its files keep
// their bare names.
TEST(DataFileNames, AFolderThroughALinkIsTheSameFolder) {
  namespace fs = std::filesystem;
  const fs::path base = fs::temp_directory_path() / ("tarn_link_" + std::to_string(::getpid()));
  fs::remove_all(base);
  fs::create_directories(base / "real");
  fs::create_directory_symlink(base / "real", base / "link");
  // The two paths differ as text, so links have to be resolved before the folders are compared.
  // x.dat is not created, so the answer cannot depend on the file being there.
  EXPECT_EQ(stored_file_name((base / "link" / "x.dat").string(), (base / "real").string()), "x.dat");
  NET_SETUP setup;
  setup.network_dir = (base / "real").string();
  setup.input_file = "in.dat";
  EXPECT_FALSE(move_data_file_names(setup, (base / "link").string()));
  EXPECT_EQ(setup.input_file, "in.dat");
  fs::remove_all(base);
}
