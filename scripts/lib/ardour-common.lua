-- What scripts/check-hosts's Ardour sessions share; put before each of them, after the
-- line that sets SESSION_DIR.

-- Records two seconds of the Dummy backend's noise on every track of the list, armed
-- and disarmed together; asserts that each holds one region.
function recordOnAll (tracks)
    for _, t in ipairs (tracks) do
        t:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
    end
    Session:maybe_enable_record (false)
    Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
    ARDOUR.LuaAPI.usleep (2000000)
    Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
    ARDOUR.LuaAPI.usleep (500000)
    for _, t in ipairs (tracks) do
        t:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
    end
    -- Disarming takes effect in the engine's next cycles; saved before that, the
    -- snapshot keeps the track monitoring its input, and its export then fades in
    -- from silence.
    ARDOUR.LuaAPI.usleep (500000)
    for _, t in ipairs (tracks) do
        assert (t:playlist ():region_list ():size () == 1, "nothing was recorded on " .. t:name ())
    end
end

-- Plays the session from its start to its end (the plug-ins restart their
-- measurement when playback starts) and stops.
function playToTheEnd ()
    local last = Session:current_end_sample ()
    Session:goto_start (false)
    ARDOUR.LuaAPI.usleep (200000)
    Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
    while Session:transport_sample () < last do ARDOUR.LuaAPI.usleep (2000) end
    Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
    ARDOUR.LuaAPI.usleep (600000)
end
