#include "host/command_table.h"

#include <cstdio>
#include <exception>

#include "host/tasks.h"

namespace host {
namespace detail {

void answer_guarded(const Invocation& call, const std::function<CommandResult()>& attempt) {
  try {
    call.responder.answer(attempt());
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "webhost: command `%s` failed: %s\n", call.command.c_str(), failure.what());
    call.responder.reject(call.command + ": internal error");
  } catch (...) {
    std::fprintf(stderr, "webhost: command `%s` failed\n", call.command.c_str());
    call.responder.reject(call.command + ": internal error");
  }
}

}  // namespace detail

CommandTable::CommandTable(std::vector<CommandEntry> entries) {
  for (auto& entry : entries) {
    std::string name = entry.name;
    entries_.emplace(std::move(name), std::make_shared<const CommandEntry>(std::move(entry)));
  }
}

const CommandEntry* CommandTable::find(std::string_view name) const {
  const auto found = entries_.find(name);
  return found == entries_.end() ? nullptr : found->second.get();
}

bool CommandTable::dispatch(Invocation& call) const {
  const auto found = entries_.find(call.command);
  if (found == entries_.end()) return false;
  const std::shared_ptr<const CommandEntry>& entry = found->second;
  if (entry->runs == Runs::MainThread) {
    entry->run(call);
    return true;
  }
  const Responder responder = call.responder;
  const std::string name = call.command;
  const Status spawned = spawn_task([entry, moved = std::move(call)]() mutable { entry->run(moved); });
  if (!spawned) responder.reject(name + ": " + spawned.error().message);
  return true;
}

}  // namespace host
