# The scripts' Python programs: Debian's own python3, isolated from the
# caller's environment (-I: no PYTHON* variables, no user site, no current
# folder on the path), so that nothing around a run changes what a program
# decides or how it ends; -B writes no bytecode into the checkout.
# Sourced by all.sh.
isolated_python=(/usr/bin/python3 -I -B)
