// The command line read as GNU tools read theirs, against the option table: long names and
// their unique prefixes, short clusters, attached values, "--"; then the checks that need the
// whole line (an input, one place for the results).
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "glow/NearestName.h"
#include "options/OptionTable.h"
#include "options/Options.h"
#include "platform/PrintableName.h"

namespace outerglow {
namespace {

// The table's rows whose long name or alias starts with `typed`: the one row named exactly, if
// any, else every row a prefix fits (each once).
std::vector<const OptionSpec*> LongCandidates(std::string_view typed) {
  std::vector<const OptionSpec*> candidates;
  for (const OptionSpec& spec : OptionTable()) {
    const bool exact = typed == spec.longName || (spec.alias != nullptr && typed == spec.alias);
    if (exact) return {&spec};
    const bool prefix = std::string_view(spec.longName).substr(0, typed.size()) == typed ||
                        (spec.alias != nullptr && std::string_view(spec.alias).substr(0, typed.size()) == typed);
    if (prefix) candidates.push_back(&spec);
  }
  return candidates;
}

// "; did you mean --blur?" for the long name nearest to `typed`, if one is near enough to be a typing slip.
std::string Suggestion(std::string_view typed) {
  std::vector<std::string_view> names;
  for (const OptionSpec& spec : OptionTable()) {
    for (const char* name : {spec.longName, spec.alias}) {
      if (name != nullptr) names.emplace_back(name);
    }
  }
  const std::string nearest = glow::NearestName(typed, names);
  return nearest.empty() ? "" : "; did you mean --" + nearest + "?";
}

// The state of one pass over the arguments.
class Tokenizer {
 public:
  Tokenizer(const std::vector<std::string>& args, Options* options, std::string* error)
      : args_(args), options_(options), error_(error) {}

  bool Run() {
    bool optionsEnded = false;
    for (next_ = 0; next_ < args_.size();) {
      const std::string& arg = args_[next_++];
      if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
        options_->inputs.push_back(arg);
      } else if (arg == "--") {
        optionsEnded = true;
      } else if (arg[1] == '-') {
        if (!Long(std::string_view(arg).substr(2))) return false;
      } else if (!ShortCluster(std::string_view(arg).substr(1))) {
        return false;
      }
    }
    return true;
  }

 private:
  // "--name" or "--name=value", the name any unique prefix of a long name.
  bool Long(std::string_view body) {
    const size_t equals = body.find('=');
    const std::string_view typed = body.substr(0, equals);
    // "--=x" names nothing, though every name starts with its empty name.
    const std::vector<const OptionSpec*> candidates =
        typed.empty() ? std::vector<const OptionSpec*>() : LongCandidates(typed);
    if (candidates.empty()) {
      *error_ = "unknown option --" + std::string(typed) + Suggestion(typed);
      return false;
    }
    if (candidates.size() > 1) {
      *error_ = "option --" + std::string(typed) + " is ambiguous; it could be";
      for (const OptionSpec* candidate : candidates) *error_ += std::string(" --") + candidate->longName;
      return false;
    }
    const OptionSpec& spec = *candidates.front();
    const std::string name = std::string("--") + spec.longName;
    if (spec.valueName == nullptr) {
      if (equals != std::string_view::npos) {
        *error_ = name + " takes no value";
        return false;
      }
      return spec.apply(spec, name, "", options_, error_);
    }
    std::string value;
    if (equals != std::string_view::npos) {
      value = std::string(body.substr(equals + 1));
    } else if (!TakeNext(name, &value)) {
      return false;
    }
    return spec.apply(spec, name, value, options_, error_);
  }

  // "-qo FILE", "-oFILE", "-j4": flags until one that takes a value, which takes the rest of the
  // cluster or else the next argument.
  bool ShortCluster(std::string_view cluster) {
    for (size_t at = 0; at < cluster.size(); ++at) {
      const char letter = cluster[at];
      const auto spec = std::find_if(OptionTable().begin(), OptionTable().end(),
                                     [letter](const OptionSpec& row) { return row.shortName == letter; });
      const std::string name = std::string("-") + letter;
      if (spec == OptionTable().end()) {
        *error_ = "unknown option " + name;
        // "-blur": a long option written with one dash.
        const std::vector<const OptionSpec*> asLong = LongCandidates(cluster);
        if (cluster.size() > 1 && asLong.size() == 1) {
          *error_ += std::string("; did you mean --") + asLong.front()->longName + "?";
        }
        return false;
      }
      if (spec->valueName == nullptr) {
        if (!spec->apply(*spec, name, "", options_, error_)) return false;
        continue;
      }
      std::string value;
      if (at + 1 < cluster.size()) {
        value = std::string(cluster.substr(at + 1));
      } else if (!TakeNext(name, &value)) {
        return false;
      }
      return spec->apply(*spec, name, value, options_, error_);
    }
    return true;
  }

  // The next argument as the value of `name`, whatever it starts with ("-o -", "--blur -1").
  bool TakeNext(const std::string& name, std::string* value) {
    if (next_ >= args_.size()) {
      *error_ = name + " needs a value";
      return false;
    }
    *value = args_[next_++];
    return true;
  }

  const std::vector<std::string>& args_;
  Options* options_;
  std::string* error_;
  size_t next_ = 0;
};

// What a render's inputs and outputs may be in a pipeline: a stream (standard input) is the only
// input of its run, raw frames go to standard output, and no output name promises a format the
// tool never writes.
bool CheckPipelineLine(const Options& parsed, std::string* error) {
  const bool readsStdin = std::find(parsed.inputs.begin(), parsed.inputs.end(), "-") != parsed.inputs.end();
  if (readsStdin && parsed.filesFrom == "-") {
    *error = "standard input cannot hold both the names of --files-from and an image '-'";
    return false;
  }
  if (readsStdin && parsed.inputs.size() > 1) {
    *error = "standard input '-' may hold many images: give it as the only input";
    return false;
  }
  if (parsed.raw) {
    if (parsed.inputs.size() > 1 || !parsed.filesFrom.empty()) {
      *error = "--raw reads one input of frames: standard input '-' or one file";
      return false;
    }
    if (parsed.output != "-") {
      *error = "--raw writes its frames to standard output: use -o - (and redirect it where they go)";
      return false;
    }
  }
  std::string format;
  if (NamesAnotherImageFormat(parsed.output, &format)) {
    *error = PrintableName(parsed.output) + " names a " + format +
             " file, but outer-glow writes PNG only; convert it with a pipe, as in: outer-glow IN.png -o - | " +
             kConverterCommand + " - " + PrintableName(parsed.output);
    return false;
  }
  return true;
}

}  // namespace

bool CheckRenderLine(const Options& options, std::string* error) {
  if (options.inputs.empty() && options.filesFrom.empty()) {
    *error = "no input file";
    return false;
  }
  if (options.output.empty() == options.outputDir.empty()) {
    *error = options.output.empty() ? "say where the result goes: -o OUTPUT.png or -d OUTDIR"
                                    : "-o and -d cannot be used together";
    return false;
  }
  if (!options.output.empty() && options.inputs.size() > 1) {
    *error = "several inputs need -d OUTDIR, not -o";
    return false;
  }
  return CheckPipelineLine(options, error);
}

bool ParseOptions(const std::vector<std::string>& args, Options* options, std::string* error) {
  Options parsed;
  if (!Tokenizer(args, &parsed, error).Run()) return false;
  if (parsed.action == Action::Render && !CheckRenderLine(parsed, error)) return false;
  *options = std::move(parsed);
  return true;
}

}  // namespace outerglow
