"""Builds the zuv package: the extension links the library's static core as
CMake builds it (libzuv_core.a, the same flags and kernels as libzuv), so
the package and the library are the same code.

    pip install --no-build-isolation ./python     (from the repository root)

ZUV_BUILD_DIR names a CMake build of the repository to take the core from
(./build.sh passes its own); without it, the core is built with CMake in
the package's build folder.  Either way the core is brought up to date
first, so a changed library source rebuilds the extension.
"""

import glob
import os
import shutil
import subprocess

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension, build_ext
from setuptools import setup

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

ParallelCompile("ZUV_BUILD_JOBS").install()


class build_with_core(build_ext):
    """build_ext that first builds the library's core with CMake."""

    def run(self):
        build_dir = os.environ.get("ZUV_BUILD_DIR")
        if not build_dir:
            build_dir = os.path.join(os.path.abspath(self.build_temp), "cmake")
        if not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
            self.configure(build_dir)
        subprocess.check_call(["cmake", "--build", build_dir, "--target", "zuv_core",
                               "--parallel", os.environ.get("ZUV_BUILD_JOBS", "8")])
        core = os.path.join(build_dir, "src", "libzuv_core.a")
        if not os.path.exists(core):
            raise SystemExit("zuv: no " + core + " after the CMake build")
        for ext in self.extensions:
            ext.extra_objects = [core]
            ext.depends = ext.depends + [core]
        super().run()

    @staticmethod
    def configure(build_dir):
        if not shutil.which("cmake"):
            raise SystemExit("zuv: the package builds the library with CMake: install cmake "
                             "(and ninja-build)")
        generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        subprocess.check_call(["cmake", "-S", ROOT, "-B", build_dir, *generator,
                               "-DCMAKE_BUILD_TYPE=Release", "-DZUV_BUILD_TESTS=OFF",
                               "-DZUV_BUILD_TOOLS=OFF"])


setup(
    name="zuv",
    version="1.0.0",
    description="Japanese text conversion between JIS byte encodings",
    packages=["zuv"],
    package_data={"zuv": ["__init__.pyi", "py.typed"]},
    python_requires=">=3.9",
    ext_modules=[
        Pybind11Extension(
            "zuv._zuv",
            sorted(glob.glob(os.path.join(HERE, "src", "*.cpp"))),
            include_dirs=[os.path.join(ROOT, "include")],
            depends=sorted(glob.glob(os.path.join(HERE, "src", "*.h"))
                           + glob.glob(os.path.join(ROOT, "include", "*.h*"))),
            cxx_std=20,
            # CMake's Release flags and warnings, as the library has them.
            extra_compile_args=["-O3", "-DNDEBUG", "-Wall", "-Wextra", "-Werror"],
            # The core's symbols stay inside the extension.
            extra_link_args=["-Wl,--exclude-libs,ALL"],
        )
    ],
    cmdclass={"build_ext": build_with_core},
    zip_safe=False,
)
