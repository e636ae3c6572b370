# Fetching tide series for DynamicTides objects ("update web"). Each
# procedure is handed the tide object's address and day counts and is
# expected to leave the series in the object's raw or predicted file,
# which a following "update" reads. No tide service is reachable from
# this build, so they say so in the log and leave the files as they are.

proc dtGetRawTides {object daysBack} {
    puts stderr "dtGetRawTides: no tide service is reachable; $object keeps its raw tide file ($daysBack days back asked)"
}

proc dtGetPredictedTides {object daysBack daysAhead} {
    puts stderr "dtGetPredictedTides: no tide service is reachable; $object keeps its predicted tide file ($daysBack days back, $daysAhead ahead asked)"
}
