#!/usr/bin/env python3
"""Tests of cmake/KavloCheckExports.py: which declarations of a header it
holds the libraries to export, on a header with one case of each kind."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake"))
from KavloCheckExports import Declarations  # noqa: E402

HEADER = r"""
#pragma once
#include <atomic>
namespace Kavlo::Sample {

// A comment naming void Commented(); is no declaration.
void Free(int value);
KAVLO_API void Marked(const std::string& text = "a;b{");
inline void InlineFree() {}
template <class T> void TemplateFree(T value);
extern "C" void PackageEntry();
extern int Counter;
constexpr int Limit = 3;
const auto Made = Limit + 1;

class KAVLO_API TPublished : public Base
{
public:
  TPublished() : FA{1}, FB(2) {}
  explicit TPublished(int a);
  virtual ~TPublished();
  void Run();
  int Count() const { return FA; }
  virtual void Pure() = 0;
  TPublished(const TPublished&) = delete;
  TPublished& operator=(const TPublished&) = default;
  constexpr int Fixed() const { return 1; }
  void Later();
  static int Shared;
  static constexpr int Size = 2;
  friend void Befriended(TPublished& published);
  struct TNested
  {
    void Inner();
    int Value = 0;
  };

private:
  int FA;
  int FB;
  std::atomic<int> FC{Made()};
  void Hidden();
};

struct TPlain
{
  int Value() const { return 1; }
  virtual void Override() override {}
};

template <class T>
class TTemplate
{
  void Member();
};

inline void TPublished::Later() {}

} // namespace Kavlo::Sample
"""

REQUIRED = {
    "Kavlo::Sample::Free", "Kavlo::Sample::Marked", "Kavlo::Sample::Counter",
    "Kavlo::Sample::TPublished::TPublished", "Kavlo::Sample::TPublished::~TPublished",
    "Kavlo::Sample::TPublished::Run", "Kavlo::Sample::TPublished::Shared",
    "Kavlo::Sample::TPublished::Hidden", "Kavlo::Sample::TPublished::TNested::Inner",
    "vtable for Kavlo::Sample::TPublished", "typeinfo for Kavlo::Sample::TPublished",
}


class CheckExportsTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.header = os.path.join(folder.name, "Sample.h")
        with open(self.header, "w", encoding="utf-8") as file:
            file.write(HEADER)
        self.declarations = Declarations()
        self.declarations.read_header(self.header, "Sample.h")

    def test_requires_exactly_what_a_program_may_call_out_of_line(self):
        self.assertEqual(set(self.declarations.missing(set())), {("Sample.h", name) for name in REQUIRED})

    def test_names_only_what_no_library_exports(self):
        exported = REQUIRED - {"Kavlo::Sample::TPublished::Run", "vtable for Kavlo::Sample::TPublished"}
        self.assertEqual(self.declarations.missing(exported),
                         [("Sample.h", "Kavlo::Sample::TPublished::Run"),
                          ("Sample.h", "vtable for Kavlo::Sample::TPublished")])


if __name__ == "__main__":
    unittest.main()
