/*
 * Runs the shared sign-in's state query or sign-out from the command line. One function picks the
 * mode from the arguments; the other does the work against a fresh context, prints the result and
 * exits. The exit code is 2 for a failed sign-out and 0 otherwise.
 */
#include "signin_modes.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "config/build_config.h"
#include "signin/context.h"
#include "signin/vault.h"

namespace shell {
namespace {

signin::SharedSigninContext make_context() {
  return signin::make_signin_context(std::string(config::kPlatformOrigin), config::kPlatformDomain);
}

// A line that cannot be written does not change the exit code.
void print_line(std::FILE* stream, const std::string& line) {
  std::fputs(line.c_str(), stream);
  std::fflush(stream);
}

}  // namespace

std::optional<SigninMode> signin_mode(int argc, char** argv) {
  bool sign_out = false;
  for (int i = 0; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--morva-signin-state") return SigninMode::StateQuery;
    // Only noted, because a state query may still follow: `--morva-signout --morva-signin-state`
    // gives `StateQuery`.
    if (argument == "--morva-signout") sign_out = true;
  }
  return sign_out ? std::optional(SigninMode::SignOut) : std::nullopt;
}

void run_signin_mode(SigninMode mode) {
  int code = 0;
  {
    // Kept in an inner block so that it is destroyed before `std::exit`, which does not run the
    // destructors of locals.
    const signin::SharedSigninContext context = make_context();
    if (mode == SigninMode::StateQuery) {
      const auto record = signin::read_shared_record(context.identity);
      // A failed read prints "signed out", just as an absent record does.
      const bool signed_in = record.ok() && record.value().has_value();
      print_line(stdout, std::string("shared sign-in: ") + (signed_in ? "signed in" : "signed out") + "\n");
    } else {
      const auto outcome = signin::sign_out(context);
      if (outcome.ok()) {
        print_line(stdout, std::string("shared sign-in: signed out (") +
                               (outcome.value() ? "record removed" : "no record") + ")\n");
      } else {
        print_line(stderr, "shared sign-in: sign-out failed (" + outcome.error().display_text() + ")\n");
        code = 2;
      }
    }
  }
  std::exit(code);
}

}  // namespace shell
