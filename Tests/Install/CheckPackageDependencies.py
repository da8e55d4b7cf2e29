#!/usr/bin/env python3
"""Checks that the installed package asks a host for exactly the third-party
libraries the installed headers include.

  CheckPackageDependencies.py PREFIX

What the headers under PREFIX/include/Kavlo include (#include <...>) names
the packages a host needs (PACKAGES below). What the package asks for is
what the CMake package configuration finds (find_dependency and
pkg_check_modules of lib*/cmake/KavloCore/*.cmake), the imported targets
its exported targets name (INTERFACE_LINK_LIBRARIES and
IMPORTED_LINK_DEPENDENT_LIBRARIES, which CMake resolves in the host's
build), and the modules its pkg-config files require (Requires and
Requires.private). Both must be the same: a package asked for that no
header includes makes hosts install what they do not use; one the headers
include and the package does not ask for fails the host's build. An
include the tables below do not know fails too, so a new third-party
header cannot slip past.
"""

import pathlib
import re
import sys

# The third-party packages: (name, the include prefixes of its headers, its
# pkg-config modules, its imported targets). Threads stands for the C++
# thread library, which the thread headers need.
PACKAGES = [
    ("LibXml2", ["libxml/"], ["libxml-2.0"], ["LibXml2::LibXml2"]),
    ("LibXslt", ["libxslt/"], ["libxslt"], ["LibXslt::LibXslt"]),
    ("ICU", ["unicode/"], ["icu-uc", "icu-i18n"], ["PkgConfig::ICU"]),
    ("PCRE2", ["pcre2.h"], ["libpcre2-8"], ["PkgConfig::PCRE2"]),
    ("PAM", ["security/"], ["pam"], ["PkgConfig::PAM"]),
    ("MINIZIP", ["minizip/"], ["minizip"], ["PkgConfig::MINIZIP"]),
    ("ZLIB", ["zlib.h"], ["zlib"], ["ZLIB::ZLIB"]),
    ("OpenSSL", ["openssl/"], ["libcrypto", "libssl"], ["OpenSSL::Crypto", "OpenSSL::SSL"]),
    ("SQLite3", ["sqlite3.h"], ["sqlite3"], ["SQLite::SQLite3"]),
    ("CURL", ["curl/"], ["libcurl"], ["CURL::libcurl"]),
    ("Python3", ["Python.h"], ["python3"], ["Python3::Python"]),
    ("libsecret", ["libsecret/"], ["libsecret-1"], []),
    ("Threads", ["thread", "mutex", "shared_mutex", "condition_variable"], [], ["Threads::Threads"]),
]

# Headers of the C library and POSIX that need no package.
SYSTEM_HEADERS = re.compile(r"^(sys/\w+\.h|spawn\.h|unistd\.h|pthread\.h|signal\.h|fcntl\.h|dlfcn\.h|errno\.h)$")
# A C++ standard header: a plain name without an extension.
STANDARD_HEADER = re.compile(r"^[a-z_]+$")

INCLUDE = re.compile(r"^\s*#\s*include\s*<([^>]+)>", re.MULTILINE)
FIND_DEPENDENCY = re.compile(r"^\s*find_dependency\(\s*(\w+)", re.MULTILINE)
PKG_CHECK_MODULES = re.compile(r"^\s*pkg_check_modules\(\s*(\w+)", re.MULTILINE)
LINK_LIBRARIES = re.compile(r'(?:INTERFACE_LINK_LIBRARIES|IMPORTED_LINK_DEPENDENT_LIBRARIES\w*)\s+"([^"]*)"')
REQUIRES = re.compile(r"^Requires(?:\.private)?:(.*)$", re.MULTILINE)


def package_of_include(name):
    """The package the include names, "" for a standard or system header, or None."""
    for package, prefixes, _, _ in PACKAGES:
        if any(name == prefix or (prefix.endswith("/") and name.startswith(prefix)) for prefix in prefixes):
            return package
    if STANDARD_HEADER.match(name) or SYSTEM_HEADERS.match(name):
        return ""
    return None


def package_of(kind, name):
    """The package of a pkg-config module (kind 2) or imported target (kind 3), or None."""
    return next((row[0] for row in PACKAGES if name in row[kind]), None)


def needed_by_headers(headers):
    """{package: first header that includes it} from {header name: text}, and the problems."""
    needed, problems = {}, []
    for header, text in sorted(headers.items()):
        for name in INCLUDE.findall(text):
            package = package_of_include(name)
            if package is None:
                problems.append(f"{header} includes <{name}>, which names no known package "
                                "(Tests/Install/CheckPackageDependencies.py)")
            elif package:
                needed.setdefault(package, header)
    return needed, problems


def asked_by_package(cmake_files, pc_files):
    """{package: where the package asks for it} from {file name: text}, and the problems."""
    asked, problems = {}, []

    def note(file, kind, name, what):
        package = package_of(kind, name)
        if package is None:
            problems.append(f"{file} {what} {name}, of no known package")
        else:
            asked.setdefault(package, file)

    for file, text in sorted(cmake_files.items()):
        names = FIND_DEPENDENCY.findall(text) + PKG_CHECK_MODULES.findall(text)
        for name in names:
            # PkgConfig is the tool that finds the pkg_check_modules packages.
            if name != "PkgConfig" or not PKG_CHECK_MODULES.search(text):
                asked.setdefault(name, file)
        for libraries in LINK_LIBRARIES.findall(text):
            for target in re.findall(r"\w+::\w+", libraries):
                if not target.startswith("Kavlo::"):
                    note(file, 3, target, "links")
    for file, text in sorted(pc_files.items()):
        for line in REQUIRES.findall(text):
            for module in re.findall(r"[\w.+-]+", line):
                if not module.startswith("kavlo-") and not re.match(r"^[\d.]+$", module):
                    note(file, 2, module, "requires")
    return asked, problems


def problems_of(headers, cmake_files, pc_files):
    needed, problems = needed_by_headers(headers)
    asked, asked_problems = asked_by_package(cmake_files, pc_files)
    problems += asked_problems
    for package, where in sorted(asked.items()):
        if package not in needed:
            problems.append(f"{where} asks for {package}, which no installed header includes")
    for package, header in sorted(needed.items()):
        if package not in asked and package != "Threads":
            problems.append(f"{header} includes {package}'s headers, and the package does not ask for it")
    return problems


def read_all(paths, root):
    return {str(path.relative_to(root)): path.read_text(encoding="utf-8") for path in paths}


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    prefix = pathlib.Path(argv[1])
    headers = read_all((prefix / "include" / "Kavlo").rglob("*.h"), prefix)
    cmake_files = read_all(prefix.glob("lib*/cmake/KavloCore/*.cmake"), prefix)
    pc_files = read_all(prefix.glob("lib*/pkgconfig/kavlo-*.pc"), prefix)
    if not headers or not cmake_files or not pc_files:
        print(f"no installed headers, CMake package or pkg-config files in {prefix}", file=sys.stderr)
        return 1
    problems = problems_of(headers, cmake_files, pc_files)
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
