/*
 * Walks a CLI11 app tree into CommandDoc values. Describe records a command's path, description,
 * example and options, then recurses into each subcommand with its name added to the path.
 * AllCommands flattens that tree in pre-order as pointers into the root, valid only while the root
 * lives.
 */
#include "command_doc.h"

#include "kvx_app.h"

namespace kvx::docs {
namespace {

// "{category,artist,date}" in a validator's description names the accepted values.
std::vector<std::string> ChoicesOf(const std::string& typeName) {
  // "TEXT:{keep, data,replace}" gives keep, data and replace: commas split and spaces are dropped.
  // Without both braces there are no choices.
  const size_t open = typeName.find('{');
  const size_t close = typeName.find('}', open);
  if (open == std::string::npos || close == std::string::npos) return {};
  std::vector<std::string> out;
  std::string item;
  for (char c : typeName.substr(open + 1, close - open - 1)) {
    if (c == ',') {
      out.push_back(item);
      item.clear();
    } else if (c != ' ') {
      item += c;
    }
  }
  out.push_back(item);
  return out;
}

OptionDoc DescribeOption(const CLI::Option& opt) {
  OptionDoc doc;
  doc.positional = opt.get_positional();
  if (doc.positional) {
    // A positional is listed by its name alone, with no dashes.
    doc.names.push_back(opt.get_name(true));
  } else {
    for (const std::string& s : opt.get_snames()) doc.names.push_back("-" + s);
    for (const std::string& l : opt.get_lnames()) doc.names.push_back("--" + l);
  }
  doc.description = opt.get_description();
  doc.required = opt.get_required();
  const std::string typeName = opt.get_type_name();
  // Only an option taking a value has a type; a flag's value stays empty. The text before any
  // colon is the type name, so "TEXT:{keep,data,replace}" gives TEXT, and its braces give the
  // choices.
  if (opt.get_type_size_max() > 0 && !typeName.empty()) {
    doc.value = typeName.substr(0, typeName.find(':'));
    doc.choices = ChoicesOf(typeName);
  }
  // Set when more than one value may be given.
  doc.repeats = opt.get_items_expected_max() > 1;
  return doc;
}

CommandDoc Describe(const CLI::App& app, std::vector<std::string> path) {
  CommandDoc doc;
  doc.path = std::move(path);
  doc.description = app.get_description();
  doc.example = cli::ExampleOf(app);
  // Two passes put positionals first while keeping each group in the app's own order.
  for (bool positional : {true, false})
    for (const CLI::Option* opt : app.get_options())
      if (opt->get_positional() == positional) doc.options.push_back(DescribeOption(*opt));
  // The filter accepts every subcommand, so none is left out.
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    std::vector<std::string> subPath = doc.path;
    subPath.push_back(sub->get_name());
    doc.subcommands.push_back(Describe(*sub, std::move(subPath)));
  }
  return doc;
}

void Collect(const CommandDoc& doc, std::vector<const CommandDoc*>& out) {
  out.push_back(&doc);
  for (const CommandDoc& sub : doc.subcommands) Collect(sub, out);
}

}  // namespace

std::string CommandDoc::PathText() const {
  std::string text;
  // {"base","create"} gives "base create"; the root's empty path gives an empty text.
  for (const std::string& part : path) text += (text.empty() ? "" : " ") + part;
  return text;
}

CommandDoc DescribeCommand(const CLI::App& app) { return Describe(app, {}); }

std::vector<const CommandDoc*> AllCommands(const CommandDoc& root) {
  std::vector<const CommandDoc*> out;
  Collect(root, out);
  return out;
}

}  // namespace kvx::docs
