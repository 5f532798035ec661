#pragma once
// Shared by the interpreter host and the registry; pybind11 stays in here.

#include <pybind11/pybind11.h>

#include <string>

#include "strategy/strategy_log.h"

namespace quorvel::pyapi::detail {

namespace py = pybind11;

// A Python exception as the engine reports it; formatted while the lock is held.
class PythonScriptError final : public strategy::IScriptError {
 public:
  explicit PythonScriptError(py::error_already_set& error);
  zov::Result<std::string> FormatTraceback() const override;
  std::string Message() const override { return message_; }

 private:
  std::string message_;
  std::string traceback_;
  bool traceback_ok_ = false;
};

// The 24 classes and the two enumerations' members, into `main` (once per process).
void RegisterApiClasses(py::module_& main);
// `g`, `log`, the 61 functions and constants, into `main` (once per process).
void RegisterApiFunctions(py::module_& main);
// `g`, `log`, `sys.stdout`, `sys.stderr` bound afresh.
void BindScriptObjects(py::module_& main);

}  // namespace quorvel::pyapi::detail
