#!/usr/bin/env python3
"""Tests of CheckPackageDependencies.py: which differences between what the
installed headers include and what the package asks for it reports."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from CheckPackageDependencies import problems_of  # noqa: E402

XML_HEADER = {"include/Kavlo/Platform/Xml.h": "#include <libxml/xmlstring.h>\n#include <string>\n"}
PLAIN_HEADER = {"include/Kavlo/Core/Run.h": "#include <vector>\n#include <sys/types.h>\n#  include <thread>\n"}
FINDS_XML = {"KavloCoreConfig.cmake": "include(CMakeFindDependencyMacro)\nfind_dependency(LibXml2)\n"}
REQUIRES_XML = {"kavlo-platformservices.pc": "Requires: kavlo-platform libxml-2.0\n"}
NO_MODULES = {"kavlo-core.pc": "Requires: kavlo-platform\nLibs.private: -pthread\n"}


class ProblemsTest(unittest.TestCase):
    # (case, headers, CMake files, pkg-config files, the start of each problem reported)
    CASES = [
        ("headers and package agree", XML_HEADER, FINDS_XML, REQUIRES_XML, []),
        ("standard, system and thread headers need nothing", PLAIN_HEADER,
         {"KavloCoreConfig.cmake": "find_dependency(Threads)\n"}, NO_MODULES, []),
        ("thread headers need no Threads asked for", PLAIN_HEADER, {"D.cmake": ""}, NO_MODULES, []),
        ("a package found that no header includes", PLAIN_HEADER,
         {"KavloCoreConfig.cmake": "find_dependency(SQLite3)\nfind_dependency(CURL)\n"}, NO_MODULES,
         ["KavloCoreConfig.cmake asks for CURL", "KavloCoreConfig.cmake asks for SQLite3"]),
        ("a pkg-config package found that no header includes, PkgConfig itself counts not", PLAIN_HEADER,
         {"D.cmake": "find_dependency(PkgConfig)\npkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)\n"},
         NO_MODULES, ["D.cmake asks for PCRE2"]),
        ("a private library leaking into the exported targets", XML_HEADER,
         {**FINDS_XML, "KavloCoreTargets.cmake":
          'INTERFACE_LINK_LIBRARIES "Kavlo::Platform;LibXml2::LibXml2;\\$<LINK_ONLY:SQLite::SQLite3>"\n'},
         REQUIRES_XML, ["KavloCoreTargets.cmake asks for SQLite3"]),
        ("a private library named as a dependent shared library", XML_HEADER,
         {**FINDS_XML, "KavloCoreTargets-release.cmake": 'IMPORTED_LINK_DEPENDENT_LIBRARIES_RELEASE "CURL::libcurl"\n'},
         REQUIRES_XML, ["KavloCoreTargets-release.cmake asks for CURL"]),
        ("a module required privately that no header includes", XML_HEADER, FINDS_XML,
         {"kavlo-core.pc": "Requires: kavlo-platform libxml-2.0 >= 2.9\nRequires.private: sqlite3 libcurl\n"},
         ["kavlo-core.pc asks for CURL", "kavlo-core.pc asks for SQLite3"]),
        ("a header's package not asked for", {**XML_HEADER, "include/Kavlo/X.h": "#include <libxslt/security.h>\n"},
         FINDS_XML, REQUIRES_XML, ["include/Kavlo/X.h includes LibXslt's headers"]),
        ("an include of no known package", {"include/Kavlo/Z.h": "#include <zstd.h>\n"}, {"D.cmake": ""},
         NO_MODULES, ["include/Kavlo/Z.h includes <zstd.h>, which names no known package"]),
        ("a target and a module of no known package", PLAIN_HEADER,
         {"T.cmake": 'INTERFACE_LINK_LIBRARIES "Zstd::Zstd"\n'}, {"k.pc": "Requires: libzstd\n"},
         ["T.cmake links Zstd::Zstd, of no known package", "k.pc requires libzstd, of no known package"]),
    ]

    def test_cases(self):
        for case, headers, cmake_files, pc_files, expected in self.CASES:
            with self.subTest(case):
                problems = problems_of(headers, cmake_files, pc_files)
                self.assertEqual(len(problems), len(expected), problems)
                for problem, start in zip(sorted(problems), sorted(expected)):
                    self.assertTrue(problem.startswith(start), (problem, start))


if __name__ == "__main__":
    unittest.main()
