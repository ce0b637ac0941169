#pragma once

namespace kelvane {

// Lets the window's message loop run from inside a long handler, so the window repaints
// and other handlers can run meanwhile. Tests use it to act in the middle of a handler.
class YieldPort {
 public:
  virtual ~YieldPort() = default;
  virtual void Yield() = 0;
};

// For callers without a message loop (the command line).
class NoYield final : public YieldPort {
 public:
  void Yield() override {}
};

}  // namespace kelvane
