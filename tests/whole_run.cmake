# The entries of scripts/test's run that belong to no build tree, read by
# CTest from the run's own CTestTestfile.cmake (out/build/), which lists the
# build trees beside them and sets
#   QUILLON_REPO             the checkout
#   QUILLON_LOGS             where the round trips keep their whole output
#   QUILLON_ROUND_TRIPS_APART  ON where the two round trips must not run
#                              side by side (they would share the kernel's
#                              emulator handler)
# CTest runs everything in one schedule: fixtures order what must come
# first, RESOURCE_LOCK keeps apart what must not share.

# The Wine template that every Windows suite copies, made once before the
# first suite starts, so that no suite's time limit has to cover it. It
# takes half a minute here; ensure_wine_template bounds itself to five.
add_test(setup.wine_template bash -c "source \"$1/scripts/lib/all.sh\" && ensure_wine_template \"$1/out/wine\" >/dev/null"
         _ "${QUILLON_REPO}")
set_tests_properties(setup.wine_template PROPERTIES FIXTURES_SETUP quillon_wine_template TIMEOUT 360)

# The round trips of the set-up: scripts/undo proved in a bare Debian 12 and
# 13 (skipped, with the reason, where no bare Debian can be made). Debian
# 12's takes the set-up's whole list, Wine's 32-bit half with it; Debian
# 13's takes every case with the fewest packages (--fewest: without Wine and
# X, which are 346 packages there). In the schedule on two cores they took
# 212 s and 187 s with the bare bases kept, and take a few minutes more the
# first time, while debootstrap makes a base: half an hour each,
# scripts/bare-debian's own bound a minute inside it so that it still
# cleans up. They are the longest entries, so they start first (COST, the
# seconds they took there, as for the other long entries).
foreach(release IN ITEMS 12 13)
  set(fewest "")
  set(cost 212)
  if(release STREQUAL 13)
    set(fewest --fewest)
    set(cost 187)
  endif()
  add_test(round_trip.debian${release} bash "${QUILLON_REPO}/tests/native/round_trip_entry.sh"
           "${QUILLON_REPO}" ${release} "${QUILLON_LOGS}/round-trip-${release}.log" ${fewest})
  set_tests_properties(round_trip.debian${release} PROPERTIES TIMEOUT 1800 SKIP_RETURN_CODE 77 COST ${cost}
                       ENVIRONMENT QUILLON_BARE_SECONDS=1740)
  if(QUILLON_ROUND_TRIPS_APART)
    set_tests_properties(round_trip.debian${release} PROPERTIES RESOURCE_LOCK quillon_emulator_handler)
  endif()
endforeach()
