#!/usr/bin/env python3
"""Checks that the installed libraries export what the installed headers declare.

Reads every installed header and lists what a program that includes it may
call and the libraries must therefore define and export: each function
declared at namespace scope that is not inline, not a template and not
extern "C" (those are what module packages define); each variable declared
extern; and in every class that is not a template, each member function
declared without a body that is not pure, defaulted, deleted or defined
inline further down, each static data member declared without a value, and
the class's vtable and type information when one of its virtual functions is
declared without a body. Prints each one that no installed library exports,
with the header that declares it, and fails when there is any.

    KavloCheckExports.py <include folder> <library>...
"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from KavloExports import (HeaderError, blank_comments_and_literals,  # noqa: E402
                          declared_name, namespace_statements)

NOT_CALLED = re.compile(r"\b(?:inline|constexpr|consteval|friend|typedef|using|static_assert|template)\b")
ACCESS = re.compile(r"^(?:(?:public|protected|private)\s*:\s*)+")
ATTRIBUTES = re.compile(r"\[\[.*?\]\]|\b__attribute__\s*\(\(.*?\)\)|\bKAVLO_API\b|\balignas\s*\([^)]*\)")
NESTED_TYPE = re.compile(r"^(?:class|struct|union|enum)\b(?:\s+class|\s+struct)?\s*(\w*)")


def matching_brace(text, index):
    """The offset just past the '}' that closes the '{' at index."""
    depth = 0
    for position in range(index, len(text)):
        if text[position] == "{":
            depth += 1
        elif text[position] == "}":
            depth -= 1
            if depth == 0:
                return position + 1
    raise HeaderError("unbalanced '{'")


def top_level_parenthesis(statement):
    """Whether the statement has a '(' outside template arguments, before any initialiser."""
    depth = 0
    for char in statement:
        if char == "<":
            depth += 1
        elif char == ">":
            depth = max(depth - 1, 0)
        elif char in "={" and depth == 0:
            return False
        elif char == "(" and depth == 0:
            return True
    return False


def class_members(text, start, end):
    """(statement, has body, nested body) for each declaration in the class body text[start:end].

    A nested class's declaration carries its body's (start, end); a member
    function defined in the class has a body; braces of default member
    initialisers and of constructors' initialiser lists belong to their
    declaration.
    """
    statement_start = start
    index = start
    parentheses = 0
    while index < end:
        char = text[index]
        if char in "()":
            parentheses += 1 if char == "(" else -1
        elif parentheses:
            pass
        elif char == "{":
            close = matching_brace(text, index)
            statement = ACCESS.sub("", text[statement_start:index].strip())
            following = text[close:end].lstrip()
            nested = NESTED_TYPE.match(statement)
            if nested and "(" not in statement:
                yield statement, False, (index + 1, close - 1)
                semicolon = text.index(";", close)
                index = statement_start = semicolon + 1
                continue
            if top_level_parenthesis(statement) and not following.startswith((",", "{", ";")):
                yield statement, True, None
                index = statement_start = close
                continue
            index = close
            continue
        elif char == ";":
            statement = ACCESS.sub("", text[statement_start:index].strip())
            if statement:
                yield statement, False, None
            statement_start = index + 1
        index += 1


def called_member(statement):
    """The name of a member function the library must define, or None."""
    if NOT_CALLED.search(statement) or not top_level_parenthesis(statement):
        return None
    if re.search(r"=\s*(?:0|default|delete)\s*$", statement):
        return None
    return declared_name(statement)


def is_virtual(statement):
    return re.search(r"\bvirtual\b|\boverride\b|\bfinal\b", statement) is not None


class Declarations:
    """What the installed headers declare that the libraries must export."""

    def __init__(self):
        self.required = {}     # demangled name (without parameters) -> header
        self.defined = set()   # members defined inline outside their class

    def require(self, name, header):
        self.required.setdefault(name, header)

    def read_class(self, text, scope, body, header):
        key_function = False
        for statement, has_body, nested_body in class_members(text, *body):
            statement = " ".join(ATTRIBUTES.sub(" ", statement).split())
            if nested_body:
                nested = NESTED_TYPE.match(statement)
                if statement.startswith(("class", "struct")) and nested.group(1):
                    self.read_class(text, f"{scope}::{nested.group(1)}", nested_body, header)
                continue
            if has_body:
                continue
            name = called_member(statement)
            if name:
                self.require(f"{scope}::{name}", header)
                key_function = key_function or is_virtual(statement)
            elif re.match(r"static\b", statement) and not NOT_CALLED.search(statement) and "=" not in statement \
                    and "(" not in statement and "{" not in statement:
                self.require(f"{scope}::{declared_name(statement)}", header)
        if key_function:
            self.require(f"vtable for {scope}", header)
            self.require(f"typeinfo for {scope}", header)

    def read_header(self, path, relative):
        with open(path, encoding="utf-8") as file:
            text = blank_comments_and_literals(file.read())
        for namespace, offset, statement, terminator in namespace_statements(text):
            flat = " ".join(ATTRIBUTES.sub(" ", statement).split())
            scope = namespace + "::" if namespace else ""
            if terminator == "{":
                kind = re.match(r"(?:class|struct)\s+(\w+)\s*(?:final\b)?\s*(?::.*)?$", flat)
                if kind:
                    body_start = text.index("{", offset) + 1
                    self.read_class(text, scope + kind.group(1), (body_start, matching_brace(text, body_start - 1) - 1),
                                    relative)
                elif top_level_parenthesis(flat) and re.search(r"\w::[\w~]+\s*\(", flat):
                    self.defined.add(scope + re.search(r"([\w:]+::[\w~]+)\s*\(", flat).group(1))
                continue
            if flat.startswith('extern ""') or NOT_CALLED.search(flat) or re.match(r"static\b", flat):
                continue
            if top_level_parenthesis(flat):
                if "::" not in declared_name(flat) and not re.search(r"=\s*(?:default|delete)\s*$", flat):
                    self.require(scope + declared_name(flat), relative)
            elif re.match(r"extern\b", flat):
                self.require(scope + declared_name(flat), relative)

    def missing(self, exported):
        return sorted((header, name) for name, header in self.required.items()
                      if name not in exported and name not in self.defined)


def exported_names(libraries):
    """The demangled names, without parameters, that the libraries export."""
    names = set()
    for library in libraries:
        listing = subprocess.run(["nm", "--dynamic", "--defined-only", "--demangle", library],
                                 check=True, capture_output=True, text=True).stdout
        for line in listing.splitlines():
            symbol = line.split(" ", 2)[2]
            names.add(re.match(r"(?:vtable for |typeinfo for )?[^(\[]*", symbol).group(0))
    return names


def main(arguments):
    if len(arguments) < 2:
        sys.exit(__doc__)
    include_dir, libraries = arguments[0], arguments[1:]
    declarations = Declarations()
    for folder, _, files in sorted(os.walk(include_dir)):
        for file in sorted(files):
            if file.endswith(".h"):
                path = os.path.join(folder, file)
                try:
                    declarations.read_header(path, os.path.relpath(path, include_dir))
                except (HeaderError, AttributeError, ValueError) as error:
                    sys.exit(f"{path}: cannot read its declarations ({error})")
    missing = declarations.missing(exported_names(libraries))
    for header, name in missing:
        print(f"{header}: {name} is declared but not exported")
    if missing:
        sys.exit(f"{len(missing)} declared names are not exported")


if __name__ == "__main__":
    main(sys.argv[1:])
