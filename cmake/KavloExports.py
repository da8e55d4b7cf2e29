#!/usr/bin/env python3
"""Writes the linker version script of an installed library.

Reads the library's published headers and exports what they mark with
KAVLO_API at namespace scope: a class or struct with all its members, its
vtable, type information and thunks; a function by its name (every
overload); a variable. Everything else of the library becomes local.

The script names each exported symbol exactly, taken from the library's
link that exports everything: the linker matches exact names through a
hash table, while glob patterns of demangled names cost it minutes on the
engine's hundred thousand symbols.

    KavloExports.py <library output name> <version script> <library exporting everything> <header>...
"""

import re
import subprocess
import sys

MACRO = "KAVLO_API"


class HeaderError(Exception):
    pass


def blank_comments_and_literals(text):
    """The text with comments, literals and preprocessor lines blanked, offsets kept."""
    pattern = re.compile(
        r'//[^\n]*|/\*.*?\*/|R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)"|"(?:\\.|[^"\\\n])*"'
        r"|'(?:\\.|[^'\\\n])*'|^[ \t]*#(?:[^\n]*\\\n)*[^\n]*",
        re.S | re.M)

    def blank(match):
        found = match.group(0)
        kept = '""' if found.startswith('"') or found.startswith('R"') else ""
        return kept + re.sub(r"[^\n]", " ", found[len(kept):])

    return pattern.sub(blank, text)


def leading(text, start):
    """The offset of the first non-blank character from start."""
    return re.compile(r"\s*").match(text, start).end()


def namespace_statements(text):
    """(namespace, offset, statement, terminator) for each statement at namespace scope.

    A statement runs from the end of the previous one to the ';' that ends a
    declaration or the '{' that opens a definition.
    """
    scopes = []          # True for a namespace or extern "C" block
    namespaces = []      # names of the enclosing namespaces
    parentheses = 0      # braces inside parentheses (default arguments) open no scope
    start = 0
    for index, char in enumerate(text):
        at_namespace_scope = all(scopes)
        if char in "()":
            parentheses += 1 if char == "(" else -1
        elif parentheses:
            continue
        elif char == "{":
            statement = text[start:index].strip()
            match = re.fullmatch(r"(?:inline\s+)?namespace\s*([\w:]*)", statement)
            opens_namespace = bool(match) or re.fullmatch(r'extern\s*""', statement) is not None
            if at_namespace_scope and not opens_namespace:
                yield "::".join(namespaces), leading(text, start), statement, "{"
            scopes.append(opens_namespace)
            if match:
                namespaces.append(match.group(1))
            elif opens_namespace:
                namespaces.append("")
            start = index + 1
        elif char == "}":
            if not scopes:
                raise HeaderError("unbalanced '}'")
            if scopes.pop():
                namespaces.pop()
            start = index + 1
        elif char == ";" and at_namespace_scope:
            yield "::".join(namespaces), leading(text, start), text[start:index].strip(), ";"
            start = index + 1
    if scopes:
        raise HeaderError("unbalanced '{'")


def declared_name(statement):
    """The name a function or variable declaration declares."""
    depth = 0
    for index, char in enumerate(statement):
        if char in "(<[":
            if char == "(" and depth == 0:
                head = statement[:index].rstrip()
                operator = re.search(r"\boperator\s*\S*$", head)
                return operator.group(0) if operator else re.search(r"[\w~]+$", head).group(0)
            depth += 1
        elif char in ")>]":
            depth -= 1
    return re.search(r"(\w+)\s*(?:\[[^\]]*\]\s*)?(?:=.*)?$", statement, re.S).group(1)


def exported_patterns(namespace, statement):
    """Regular expressions for the demangled names one marked statement exports."""
    scope = re.escape(namespace + "::" if namespace else "")
    is_template = statement.startswith("template")
    kind = re.search(rf"\b(?:class|struct)\s+{MACRO}\s+(\w+)", statement)
    if kind:
        name = scope + re.escape(kind.group(1)) + ("<.*?>" if is_template else "")
        return [rf"{name}::", rf"(?:non-)?virtual thunk to {name}::", rf"guard variable for {name}::",
                rf"(?:vtable|VTT|typeinfo|typeinfo name) for {name}$"]
    name = declared_name(statement)
    if name.startswith("operator"):
        return [rf"{scope}operator"]
    if is_template:
        # A function template's demangled name starts with its return type.
        return [rf".* {scope}{re.escape(name)}<"]
    if "(" in statement:
        return [rf"{scope}{re.escape(name)}[(\[]"]
    return [rf"{scope}{re.escape(name)}$"]


def header_patterns(path):
    with open(path, encoding="utf-8") as header:
        text = blank_comments_and_literals(header.read())
    patterns = []
    for namespace, _, statement, _ in namespace_statements(text):
        if re.search(rf"\b{MACRO}\b", statement):
            patterns += exported_patterns(namespace, " ".join(statement.split()))
    return patterns


def defined_symbols(library):
    """(mangled, demangled) for each symbol the library defines and exports."""
    def names(*options):
        listing = subprocess.run(["nm", "--dynamic", "--defined-only", "--no-sort", *options, library],
                                 check=True, capture_output=True, text=True).stdout
        return [line.split(" ", 2)[2] for line in listing.splitlines()]
    return zip(names(), names("--demangle"))


def main(arguments):
    if len(arguments) < 3:
        sys.exit(__doc__)
    name, output, library, headers = arguments[0], arguments[1], arguments[2], arguments[3:]
    patterns = {}
    for header in headers:
        try:
            patterns.update(dict.fromkeys(header_patterns(header)))
        except (HeaderError, AttributeError) as error:
            sys.exit(f"{header}: cannot read its declarations ({error})")
    published = re.compile("|".join(f"(?:{pattern})" for pattern in patterns))
    exported = sorted(mangled for mangled, demangled in defined_symbols(library)
                      if mangled != demangled and published.match(demangled))
    lines = [f"/* Generated by cmake/KavloExports.py: the symbols of {name} that its published",
             f"   headers mark with {MACRO}. */", "{", "  global:"]
    lines += [f"    {symbol};" for symbol in exported]
    lines += ["  local:", "    *;", "};", ""]
    with open(output, "w", encoding="utf-8") as script:
        script.write("\n".join(lines))


if __name__ == "__main__":
    main(sys.argv[1:])
