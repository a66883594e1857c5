-- Run by scripts/check-hosts with ardour7-lua after ardour-make-session.lua, after a
-- line that sets SESSION_DIR: reopens the session "check", finds the Orvane
-- plug-ins, plays the recorded programme through them and prints the integrated
-- loudness Ardour reads from each VST3's meter parameter (stereo and mono track,
-- with the mono track's recording), then saves the session
-- again as the snapshot "reloaded", so that the plug-ins' stored states can be
-- compared with what was saved first.
AudioEngine:set_backend ("None (Dummy)", "", "")
assert (load_session (SESSION_DIR, "check"), "cannot load the session")

local found = 0
local vst3 = {}
for route in Session:get_routes ():iter () do
    local i = 0
    while true do
        local plugin = route:nth_plugin (i)
        if plugin:isnil () then break end
        if plugin:display_name () == "Orvane" then found = found + 1 end
        if plugin:to_insert ():type () == ARDOUR.PluginType.VST3 then vst3[route:name ()] = plugin end
        i = i + 1
    end
end
assert (found == 3, "the reopened session holds " .. found .. " Orvane plug-ins, not 3")
assert (vst3["Programme"] ~= nil and vst3["Mono"] ~= nil, "the reopened session lacks a VST3")

-- Play the recording from its start to its end, then read the integrated loudness
-- and the true-peak maximum as a host reads a meter.
playToTheEnd ()

for name, insert in pairs (vst3) do
    local plugin = insert:to_insert ():plugin (0)
    local integrated, truePeak = nil, nil
    for j = 0, plugin:parameter_count () - 1 do
        if plugin:parameter_label (j) == "Integrated loudness" then
            assert (plugin:parameter_is_output (j), "the integrated loudness is not a read-only meter")
            integrated = ARDOUR.LuaAPI.get_processor_param (insert, j, false)
        elseif plugin:parameter_label (j) == "True-peak maximum" then
            assert (plugin:parameter_is_output (j), "the true-peak maximum is not a read-only meter")
            truePeak = ARDOUR.LuaAPI.get_processor_param (insert, j, false)
        end
    end
    assert (integrated ~= nil, "the VST3 has no integrated loudness parameter")
    assert (truePeak ~= nil, "the VST3 has no true-peak maximum parameter")
    -- The parameters span -70 to +10 LUFS and -70 to +20 dBTP.
    print (string.format ("integrated loudness read by Ardour on %s: %.2f LUFS", name, -70 + 80 * integrated))
    print (string.format ("true-peak maximum read by Ardour on %s: %.2f dBTP", name, -70 + 90 * truePeak))
    -- The recording the track played, one file per channel, for orvane-measure.
    local region = nil
    for r in Session:route_by_name (name):to_track ():playlist ():region_list ():iter () do region = r:to_audioregion () end
    for c = 0, region:n_channels () - 1 do
        print (string.format ("recording of %s: %s", name, region:source (c):to_filesource ():path ()))
    end
end

Session:save_state ("reloaded", false, false, false, false, false)
close_session ()
print ("session reloaded")
