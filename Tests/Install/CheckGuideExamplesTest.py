#!/usr/bin/env python3
"""Tests of CheckGuideExamples.py: which blocks of a guide it takes as
examples, of which kind, and which markers it reports."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from CheckGuideExamples import examples  # noqa: E402

PROGRAM = "```cpp\nint main() { return 0; }\n```\n"
FRAGMENT = "```cpp\nvoid Shown();\n```\n"


class ExamplesTest(unittest.TestCase):
    # (case, text, [(kind, arguments, expected text)] of the examples, the start of each problem)
    CASES = [
        ("a program with arguments and its text",
         "Text.\n\n<!-- example: program Examples/Hello/Hello.qvp5 -v => Hello world -->\n\n" + PROGRAM,
         [("program", ["Examples/Hello/Hello.qvp5", "-v"], "Hello world")], []),
        ("a program without arguments", "<!-- example: program -->\n" + PROGRAM, [("program", [], "")], []),
        ("a fragment", "<!-- example: fragment -->\n" + FRAGMENT, [("fragment", [], "")], []),
        ("other blocks are no examples", "```sh\ncmake --install build\n```\n\n    indented\n", [], []),
        ("a C++ block without a marker", "Some text.\n\n" + FRAGMENT, [], ["line 3: the C++ block has no marker"]),
        ("a marker with text between it and its block", "<!-- example: fragment -->\nText.\n" + FRAGMENT, [],
         ["line 1: the example marker is followed by no C++ block", "line 3: the C++ block has no marker"]),
        ("a marker before a block of another language", "<!-- example: fragment -->\n```sh\nls\n```\n", [],
         ["line 1: the example marker is followed by no C++ block"]),
        ("a marker at the end", "<!-- example: program -->\n", [],
         ["line 1: the example marker is followed by no C++ block"]),
        ("a program without main", "<!-- example: program -->\n" + FRAGMENT, [],
         ["line 2: the program defines no main"]),
        ("a fragment with main", "<!-- example: fragment -->\n" + PROGRAM, [], ["line 2: the fragment defines main"]),
    ]

    def test_cases(self):
        for case, text, expected, expected_problems in self.CASES:
            with self.subTest(case):
                found, problems = examples(text)
                self.assertEqual([(e.kind, e.arguments, e.expected) for e in found], expected)
                self.assertEqual(len(problems), len(expected_problems), problems)
                for problem, start in zip(problems, expected_problems):
                    self.assertTrue(problem.startswith(start), (problem, start))

    def test_code_is_the_block(self):
        found, _ = examples("<!-- example: fragment -->\n```c++\nint A();\n\nint B();\n```\nint C();\n")
        self.assertEqual(found[0].code, "int A();\n\nint B();\n")


if __name__ == "__main__":
    unittest.main()
