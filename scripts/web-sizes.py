#!/usr/bin/env python3
"""What the web build's titlescreen.wasm is made of.

    scripts/build-web.sh build-web-sizes -DCMAKE_EXE_LINKER_FLAGS=--profiling-funcs
    scripts/web-sizes.py build-web-sizes [--top N]

Prints the sections of BUILD_DIR/app/titlescreen.wasm, then its code by the
library and the object file that define each function, then the largest
functions. The names come from the wasm's name section, which a build
linked with --profiling-funcs keeps; each is looked up (with llvm-nm) in the
build's own archives, SDL's, and Emscripten's system libraries.
"""
import argparse
import collections
import glob
import os
import shutil
import subprocess
import sys

SECTION_NAMES = {1: 'type', 2: 'import', 3: 'function', 4: 'table', 5: 'memory', 6: 'global',
                 7: 'export', 8: 'start', 9: 'elem', 10: 'code', 11: 'data', 12: 'datacount'}


def leb128(data, at):
    value = shift = 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, at


def read_wasm(path):
    """(sections as (name, size), function bodies as (size, name))."""
    data = open(path, 'rb').read()
    if data[:4] != b'\0asm':
        sys.exit(f'{path} is not a wasm module')
    at = 8
    sections, bodies, names = [], [], {}
    imported = 0
    while at < len(data):
        kind = data[at]
        size, at = leb128(data, at + 1)
        end = at + size
        name = SECTION_NAMES.get(kind, str(kind))
        if kind == 0:
            length, i = leb128(data, at)
            name = data[i:i + length].decode()
            if name == 'name':
                i += length
                while i < end:
                    sub = data[i]
                    sub_size, i = leb128(data, i + 1)
                    sub_end = i + sub_size
                    if sub == 1:  # function names
                        count, i = leb128(data, i)
                        for _ in range(count):
                            index, i = leb128(data, i)
                            length, i = leb128(data, i)
                            names[index] = data[i:i + length].decode(errors='replace')
                            i += length
                    i = sub_end
        elif kind == 2:  # imports: functions among them come first in the index space
            count, i = leb128(data, at)
            for _ in range(count):
                for _ in range(2):
                    length, i = leb128(data, i)
                    i += length
                what = data[i]
                i += 1
                if what == 0:
                    _, i = leb128(data, i)
                    imported += 1
                elif what == 1:
                    i += 1
                    flags, i = leb128(data, i)
                    _, i = leb128(data, i)
                    if flags & 1:
                        _, i = leb128(data, i)
                elif what == 2:
                    flags, i = leb128(data, i)
                    _, i = leb128(data, i)
                    if flags & 1:
                        _, i = leb128(data, i)
                else:
                    i += 2
        elif kind == 10:
            count, i = leb128(data, at)
            for index in range(count):
                body, j = leb128(data, i)
                bodies.append((body + j - i, index))
                i = j + body
        sections.append((name, size))
        at = end
    named = [(size, names.get(imported + index, f'function {imported + index}'))
             for size, index in bodies]
    return len(data), sections, named


def definitions(archives, system):
    """Function name -> 'library:object' for every function the archives define.
    Emscripten's libraries come in variants (libc-debug.a, libc++-except.a):
    named by the library (libc, libc++), the plain variant looked in first."""
    nm = shutil.which('llvm-nm') or sys.exit('llvm-nm is needed (Debian: llvm)')
    where = {}
    first = ['libc', 'libc++', 'libc++abi', 'libcompiler_rt', 'libemmalloc', 'libdlmalloc']

    def rank(archive):
        name = os.path.basename(archive)[:-2]
        base = name.split('-')[0]
        return (first.index(base) if base in first else len(first), name.count('-'), name)

    # Not linked into this program, and defining names the C library has.
    unused = ('asan', 'lsan', 'ubsan', 'sanitizer', 'wasmfs', 'asmfs')
    system = sorted((a for a in system if not any(u in os.path.basename(a) for u in unused)),
                    key=rank)
    for archive in archives + system:
        out = subprocess.run([nm, '-C', '--defined-only', '-A', archive], capture_output=True,
                             text=True).stdout
        library = os.path.basename(archive)
        if archive in system:
            library = 'emscripten ' + library[:-2].split('-')[0]
        for line in out.splitlines():
            head, sep, rest = line.partition(': ')
            fields = rest.split(' ', 2)
            if not sep or len(fields) < 3 or fields[1] not in ('T', 't', 'W', 'w'):
                continue
            member = head.rsplit(':', 1)[-1] if head.endswith('.o') else ''
            where.setdefault(fields[2], f'{library}:{os.path.basename(member)}')
    return where


def emscripten_libraries():
    emcc = shutil.which('emcc')
    if not emcc:
        return []
    root = os.path.dirname(os.path.realpath(emcc))
    for candidate in (os.path.join(root, 'cache'), '/usr/share/emscripten/cache'):
        found = glob.glob(os.path.join(candidate, 'sysroot', 'lib', 'wasm32-emscripten', '*.a'))
        if found:
            return sorted(found)
    return []


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('build_dir')
    parser.add_argument('--top', type=int, default=30, help='objects and functions listed')
    args = parser.parse_args()
    wasm = os.path.join(args.build_dir, 'app', 'titlescreen.wasm')
    total, sections, functions = read_wasm(wasm)
    if not any(name == 'name' for name, _ in sections):
        sys.exit(f'{wasm} has no names: link it with --profiling-funcs')

    print(f'{wasm}: {total} bytes')
    for name, size in sections:
        print(f'  {name:<24} {size:>8}')

    # Main's object and the build's own libraries first, so that a name
    # defined twice counts as the program's; then SDL's and Emscripten's
    # libraries. The host tools (built for this machine), SDL's own folder
    # and the test libraries are not the program's.
    build = os.path.abspath(args.build_dir)
    own = glob.glob(os.path.join(build, 'app', 'CMakeFiles', 'titlescreen.dir', '*.o'))
    own += [a for a in sorted(glob.glob(os.path.join(build, '**', '*.a'), recursive=True))
           if not a.startswith((os.path.join(build, 'host-tools') + os.sep,
                                os.path.join(build, 'sdl2') + os.sep))
           and not os.path.basename(a).startswith(('libgtest', 'libgmock'))]
    sdl = glob.glob(os.path.join(build, 'sdl2', 'prefix', 'lib', '*.a'))
    where = definitions(own + sdl, emscripten_libraries())

    by_library, by_object = collections.Counter(), collections.Counter()
    for size, name in functions:
        place = where.get(name, 'generated by the linker:')
        by_library[place.split(':')[0]] += size
        by_object[place] += size
    code = sum(size for size, _ in functions)
    print(f'code by library ({code} bytes of function bodies):')
    for place, size in by_library.most_common():
        print(f'  {size:>8}  {place}')
    print(f'the {args.top} largest objects:')
    for place, size in by_object.most_common(args.top):
        print(f'  {size:>8}  {place}')
    print(f'the {args.top} largest functions:')
    for size, name in sorted(functions, reverse=True)[:args.top]:
        print(f'  {size:>8}  {name[:100]}')


if __name__ == '__main__':
    main()
