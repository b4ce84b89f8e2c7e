/*
 * Starts the kvx binary in child processes with fork and execv, with its standard input, output
 * and error redirected to files, after an optional cap on its address space and an optional alarm.
 * RunKvxAtOnce writes each call's input into one TempFolder and forks every child before waiting
 * for any. It then reaps the children in order and reads what each one wrote. RunKvx is the
 * single-call case, and StartKvx leaves the waiting to its caller.
 */
#include "support/run_kvx.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "support/temp_folder.h"

namespace kvx::test {

namespace {

// Starts kvx with its standard streams on the files named.
pid_t Spawn(const std::vector<std::string>& args, const char* in, const char* out, const char* err,
            const KvxLimits& limits = {}) {
  std::vector<std::string> argv{KVX_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargs;
  // These pointers point into argv's strings, which stay alive until execv.
  for (auto& a : argv) cargs.push_back(a.data());
  cargs.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (!std::freopen(in, "rb", stdin) || !std::freopen(out, "wb", stdout) ||
        !std::freopen(err, "wb", stderr))
      _exit(127);
#if !defined(__SANITIZE_ADDRESS__)
    if (limits.memoryBytes != 0) {
      const rlimit memory{limits.memoryBytes, limits.memoryBytes};
      if (::setrlimit(RLIMIT_AS, &memory) != 0) _exit(127);
    }
#endif
    // The alarm outlives exec and ends the program.
    if (limits.seconds != 0) ::alarm(limits.seconds);
    execv(cargs[0], cargs.data());
    _exit(127);
  }
  return pid;
}

}  // namespace

KvxResult RunKvx(const std::vector<std::string>& args, const std::string& input,
                 const KvxLimits& limits) {
  return RunKvxAtOnce({{args, input, limits}}).front();
}

std::vector<KvxResult> RunKvxAtOnce(const std::vector<KvxCall>& calls) {
  // The children write into this folder, so it must live until all of them are reaped; it is
  // removed on return.
  TempFolder temp;
  std::vector<pid_t> pids;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const std::string n = std::to_string(i);
    const auto in = temp.Write("in" + n, calls[i].input);
    pids.push_back(Spawn(calls[i].args, in.c_str(), (temp / ("out" + n)).c_str(),
                         (temp / ("err" + n)).c_str(), calls[i].limits));
  }
  std::vector<KvxResult> results(calls.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const std::string n = std::to_string(i);
    int status = 0;
    waitpid(pids[i], &status, 0);
    // A child ended by a signal, including the one from the alarm, gives -1.
    results[i].exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    results[i].out = ReadAll(temp / ("out" + n));
    results[i].err = ReadAll(temp / ("err" + n));
  }
  return results;
}

pid_t StartKvx(const std::vector<std::string>& args, const std::filesystem::path& input) {
  return Spawn(args, input.empty() ? "/dev/null" : input.c_str(), "/dev/null", "/dev/null");
}

}  // namespace kvx::test
