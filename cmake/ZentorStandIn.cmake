# zentor_use_stand_ins(<target>)
# The target runs the Windows tools (sc, net, the driver installer); tools/
# places their stand-in beside its binary under each tool's file name.
function(zentor_use_stand_ins target)
  set_property(GLOBAL APPEND PROPERTY ZENTOR_STAND_IN_USERS ${target})
endfunction()
