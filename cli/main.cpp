// tarn: trains and recalls network definition files without a display.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/export_command.h"
#include "core/c_export.h"
#include "core/fast_threads.h"
#include "core/safe_save.h"
#include "core/version.h"

namespace {

using namespace tarn_cli;

// Goes to stderr under every usage error and to stdout for --help. The ranges and defaults named
// here are plain text, so they have to be kept in step by hand with the checks below and with the
// defaults in the option structs, such as tarn_recall in ExportOptions.
const char* const USAGE =
    "Usage:\n"
    "  tarn train NET.net [--save PATH | --no-save] [--iterations N] [--seed N]\n"
    "                     [--history FILE] [--outputs FILE] [--quiet] [--threads N]\n"
    "  tarn recall NET.net --input FILE [--input-column N] [--targets FILE]\n"
    "                      [--target-column N] [--outputs FILE] [--threads N]\n"
    "  tarn list DATAFILE\n"
    "  tarn export NET.net [--c FILE.c [--name IDENT]] [--onnx FILE.onnx]\n"
    "  tarn --help | --version\n"
    "\n"
    "train   trains the network with the controls and data files its file names,\n"
    "        to its iteration limit, and saves it (by default into the network file).\n"
    "        Data file names in the network file are relative to its directory, where\n"
    "        the auto-save file autosave.trn is written too. Ctrl-C stops after the\n"
    "        current iteration and still saves; a second Ctrl-C leaves without saving.\n"
    "        --history writes the error history as lines of iteration and RMS error;\n"
    "        --outputs writes the targets and network outputs of every pattern.\n"
    "recall  runs the input file through the trained network and writes the outputs\n"
    "        (and targets) to --outputs, by default the network path with \".out\".\n"
    "list    prints a data file as the pattern reader sees it.\n"
    "export  writes a trained network for use outside TARN: --c writes one C99 source\n"
    "        file and FILE.h beside it, with `int IDENT(const float *inputs, float\n"
    "        *outputs)` (IDENT from --name, default tarn_recall) that recalls one\n"
    "        pattern of raw input values bit for bit as tarn recall does (normalisation\n"
    "        and removed connections included; -1 for an input that is not finite);\n"
    "        --onnx writes an ONNX model with input \"inputs\" and output \"outputs\".\n"
    "\n"
    "--threads N sets the threads of the training pass and of recall (1 to 1024;\n"
    "        1 computes on the calling thread alone); the environment variable\n"
    "        TARN_THREADS does the same for tarn and WTARN. Without either, the\n"
    "        pass chooses from the work and the cores this process may use.\n"
    "\n"
    "Exit status: 0 success, 1 an error was reported, 2 usage error, 130 abandoned.\n";

// Prints the message and the whole usage text to stderr and hands back the exit status, so a
// caller can end with "return usage_error(...)". The message goes in as an argument, not as the
// format, because it may quote words of the command line that contain a percent sign.
int usage_error(const std::string& text) {
  std::fprintf(stderr, "tarn: %s\n%s", text.c_str(), USAGE);
  return EXIT_USAGE;
}

// Accepts a decimal number only if the whole text is used up and it lies within low to high, both
// included. On failure value keeps what it held, so the caller has to test the result before using
// it.
bool parse_integer(const std::string& text, long long low, long long high, long long& value) {
  if (text.empty()) return false;
  // strtoll reports overflow only through errno and does not clear it on success, so an old error
  // would otherwise make a good number fail.
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  // For "12x" end stops at the x, and for "abc" it stays at the first letter, so both are refused
  // by the test for the terminating NUL.
  if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

// Splits "--name=value" and "--name value"; positional words are collected.
class Arguments {
 public:
  // The commands pass 2 as first, which skips the program name and the command word.
  Arguments(int argc, char** argv, int first) {
    for (int i = first; i < argc; ++i) words_.emplace_back(argv[i]);
  }

  // Calls on_option(name, value) for every option; flags take no value.
  // Returns an error text, or empty on success.
  std::string parse(const std::vector<std::string>& flags, const std::vector<std::string>& valued,
                    const std::function<std::string(const std::string&, const std::string&)>& on_option) {
    // Options and positional words may come in any order. The first error ends the loop, and by
    // then the callback has already applied the options before it, so the callers give up on any
    // error text.
    for (std::size_t i = 0; i < words_.size(); ++i) {
      const std::string& word = words_[i];
      // Only a leading "--" makes an option. A word with a single dash, such as "-q", is collected
      // as positional and then trips the callers' check for exactly one network file.
      if (word.rfind("--", 0) != 0 || word == "--") {
        positional.push_back(word);
        continue;
      }
      std::string name = word, value;
      // The first equals sign splits the word, so "--save=a=b" gives the name "--save" and the
      // value "a=b".
      const std::size_t equals = word.find('=');
      if (equals != std::string::npos) {
        name = word.substr(0, equals);
        value = word.substr(equals + 1);
      }
      const bool is_flag = std::find(flags.begin(), flags.end(), name) != flags.end();
      const bool is_valued = std::find(valued.begin(), valued.end(), name) != valued.end();
      // The name is looked up before the callback sees it, so a callback only has to handle names
      // from the two lists its command passes in.
      if (!is_flag && !is_valued) return "unknown option " + name;
      if (is_flag && equals != std::string::npos) return name + " takes no value";
      if (is_valued && equals == std::string::npos) {
        if (i + 1 >= words_.size()) return name + " needs a value";
        // The next word is taken as the value whatever it looks like: "--iterations -5" hands "-5"
        // to the range check instead of reading it as an option. Advancing i keeps the loop from
        // visiting that word again.
        value = words_[++i];
      }
      const std::string error = on_option(name, value);
      if (!error.empty()) return error;
    }
    return "";
  }

  // The words that are neither options nor option values, in command line order; filled by parse,
  // so empty before it has run.
  std::vector<std::string> positional;

 private:
  std::vector<std::string> words_;
};

// --threads of train and recall: the count every pass of this run uses.
std::string take_thread_option(const std::string& value) {
  // The count goes into a setting of the tarn library and not into the command's options struct.
  // That happens while the options are parsed, so it is in place before run_train or run_recall
  // starts.
  const std::optional<int> threads = tarn::parse_thread_count(value);
  if (!threads) return "--threads needs a whole number from 1 to 1024";
  tarn::set_thread_setting(*threads);
  return "";
}

// Fills a TrainOptions from the words after "train" and starts the run only when all of them have
// passed. Fields whose option is absent keep the defaults of the struct.
int train_command(int argc, char** argv) {
  TrainOptions options;
  Arguments arguments(argc, argv, 2);
  // Remembers that --save appeared, which the check for the clash with --no-save needs after
  // parsing.
  bool save_given = false;
  const std::string error = arguments.parse(
      {"--no-save", "--quiet"}, {"--save", "--iterations", "--seed", "--history", "--outputs", "--threads"},
      [&](const std::string& name, const std::string& value) -> std::string {
        // Scratch for parse_integer, which works in long long so that both the signed iteration
        // limit and the unsigned seed limit fit. The range check comes before each cast, so the
        // narrowing loses nothing.
        long long number = 0;
        if (name == "--no-save") options.save = false;
        if (name == "--quiet") options.quiet = true;
        if (name == "--save") {
          options.save_path = value;
          save_given = true;
        }
        if (name == "--history") options.history_path = value;
        if (name == "--outputs") options.outputs_path = value;
        if (name == "--iterations") {
          if (!parse_integer(value, 1, std::numeric_limits<std::int32_t>::max(), number))
            return "--iterations needs a whole number from 1 to 2147483647";
          options.iterations = static_cast<std::int32_t>(number);
        }
        if (name == "--seed") {
          // Zero is a valid seed, unlike an iteration count of zero. A "-1" is parsed as a
          // negative number and refused, not wrapped round to a large unsigned one.
          if (!parse_integer(value, 0, std::numeric_limits<std::uint32_t>::max(), number))
            return "--seed needs a whole number from 0 to 4294967295";
          options.seed = static_cast<std::uint32_t>(number);
        }
        if (name == "--threads") return take_thread_option(value);
        return "";
      });
  if (!error.empty()) return usage_error(error);
  // Tested after parsing because the two options may come in either order.
  if (save_given && !options.save) return usage_error("--save and --no-save exclude each other");
  if (arguments.positional.size() != 1) return usage_error("train needs exactly one network file");
  options.network = arguments.positional.front();
  return run_train(options);
}

// Works like train_command, but has no flags: each option of recall takes a value.
int recall_command(int argc, char** argv) {
  RecallOptions options;
  Arguments arguments(argc, argv, 2);
  bool input_given = false;
  const std::string error = arguments.parse(
      {}, {"--input", "--input-column", "--targets", "--target-column", "--outputs", "--threads"},
      [&](const std::string& name, const std::string& value) -> std::string {
        long long number = 0;
        if (name == "--input") {
          options.input = value;
          input_given = true;
        }
        if (name == "--targets") options.targets = value;
        if (name == "--outputs") options.outputs_path = value;
        if (name == "--input-column" || name == "--target-column") {
          // Columns are counted from 1, and the upper limit is that of the 16-bit fields they are
          // stored in. Both column options share this check, so the message starts with the name
          // that was given.
          if (!parse_integer(value, 1, std::numeric_limits<std::int16_t>::max(), number))
            return name + " needs a column number from 1 to 32767";
          (name == "--input-column" ? options.input_column : options.target_column) = static_cast<std::int16_t>(number);
        }
        if (name == "--threads") return take_thread_option(value);
        return "";
      });
  if (!error.empty()) return usage_error(error);
  if (arguments.positional.size() != 1) return usage_error("recall needs exactly one network file");
  // Covers both a missing --input and one with an empty value, as in "--input=".
  if (!input_given || options.input.empty()) return usage_error("recall needs --input FILE");
  options.network = arguments.positional.front();
  return run_recall(options);
}

// One run may ask for the C source, the ONNX model or both; the two optional paths tell run_export
// which are wanted.
int export_command(int argc, char** argv) {
  ExportOptions options;
  Arguments arguments(argc, argv, 2);
  bool name_given = false;
  const std::string error = arguments.parse({}, {"--c", "--name", "--onnx"},
                                            [&](const std::string& name, const std::string& value) -> std::string {
                                              if (name == "--c") options.c_path = value;
                                              if (name == "--onnx") options.onnx_path = value;
                                              if (name == "--name") {
                                                // The name becomes a function name in the generated
                                                // C source, so it is checked here, before any export
                                                // starts.
                                                if (!tarn::valid_c_identifier(value))
                                                  return "--name needs a C identifier (letters, digits, _)";
                                                options.c_name = value;
                                                name_given = true;
                                              }
                                              return "";
                                            });
  if (!error.empty()) return usage_error(error);
  if (arguments.positional.size() != 1) return usage_error("export needs exactly one network file");
  if (!options.c_path && !options.onnx_path) return usage_error("export needs --c FILE.c or --onnx FILE.onnx");
  // A --name without --c would have no effect, since only the C export has a function to name, so
  // it is reported instead of being ignored.
  if (name_given && !options.c_path) return usage_error("--name names the function of the --c export");
  options.network = arguments.positional.front();
  return run_export(options);
}

int list_command(int argc, char** argv) {
  // Takes no options and so does without Arguments: argc is 3 for "tarn list FILE". The test of
  // argc comes first because argv[2] is readable as a string only when it holds.
  if (argc != 3 || std::string(argv[2]).rfind("--", 0) == 0) return usage_error("list needs exactly one data file");
  return run_list(argv[2]);
}

// A thread count in the environment that is not one is named, then left out.
void check_thread_variable() {
  // getenv gives null for a variable that is not set, which is the normal case and stays silent. A
  // bad value only draws a warning and the command goes on.
  const char* text = std::getenv(tarn::THREADS_VARIABLE);
  if (text && !tarn::parse_thread_count(text))
    std::fprintf(stderr, "tarn: %s=%s is not a whole number from 1 to 1024; it is left out\n", tarn::THREADS_VARIABLE,
                 text);
}

}  // namespace

int main(int argc, char** argv) {
  // A signal that ends tarn while it saves takes the save's temporary file
  // with it; Ctrl-C while training is taken by the training's own handler.
  tarn::remove_save_temporaries_on_signals({SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGXFSZ},
                                           tarn::SignalEnding::DEFAULT_ACTION);
  // Has to come before argv[1] is turned into a string, which would be a null pointer without a
  // command.
  if (argc < 2) return usage_error("no command given");
  const std::string command = argv[1];
  // Help is recognised only as the first word. "tarn train --help" reaches the option parser,
  // which reports an unknown option and prints the same text to stderr.
  if (command == "--help" || command == "-h") {
    std::printf("%s", USAGE);
    return EXIT_OK;
  }
  if (command == "--version") {
    std::printf("%s\n", tarn::version_text());
    return EXIT_OK;
  }
  // Only train and recall take a thread count, so list and export do not warn about the variable.
  // The check runs before the options are parsed, so the warning appears even when --threads is
  // given as well.
  if (command == "train" || command == "recall") check_thread_variable();
  if (command == "train") return train_command(argc, argv);
  if (command == "recall") return recall_command(argc, argv);
  if (command == "list") return list_command(argc, argv);
  if (command == "export") return export_command(argc, argv);
  return usage_error("unknown command " + command);
}
