-- Run by scripts/check-hosts with ardour7-lua after ardour-make-session.lua, after a
-- line that sets SESSION_DIR: reopens the session "check", finds both Orvane
-- plug-ins, plays the recorded programme through them and prints the integrated
-- loudness Ardour reads from the VST3's meter parameter, then saves the session
-- again as the snapshot "reloaded", so that the plug-ins' stored states can be
-- compared with what was saved first.
AudioEngine:set_backend ("None (Dummy)", "", "")
assert (load_session (SESSION_DIR, "check"), "cannot load the session")

local found = 0
local vst3 = nil
for route in Session:get_routes ():iter () do
    local i = 0
    while true do
        local plugin = route:nth_plugin (i)
        if plugin:isnil () then break end
        if plugin:display_name () == "Orvane" then found = found + 1 end
        if plugin:to_insert ():type () == ARDOUR.PluginType.VST3 then vst3 = plugin end
        i = i + 1
    end
end
assert (found == 2, "the reopened session holds " .. found .. " Orvane plug-ins, not 2")
assert (vst3 ~= nil, "the reopened session holds no VST3")

-- Play the recording from its start to its end (the plug-in restarts its measurement
-- when playback starts), then read the integrated loudness as a host reads a meter.
local last = Session:current_end_sample ()
Session:goto_start (false)
ARDOUR.LuaAPI.usleep (200000)
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
while Session:transport_sample () < last do ARDOUR.LuaAPI.usleep (2000) end
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (600000)

local plugin = vst3:to_insert ():plugin (0)
local integrated = nil
for j = 0, plugin:parameter_count () - 1 do
    if plugin:parameter_label (j) == "Integrated loudness" then
        assert (plugin:parameter_is_output (j), "the integrated loudness is not a read-only meter")
        integrated = ARDOUR.LuaAPI.get_processor_param (vst3, j, false)
    end
end
assert (integrated ~= nil, "the VST3 has no integrated loudness parameter")
-- The parameter spans -70 to +10 LUFS.
print (string.format ("integrated loudness read by Ardour: %.2f LUFS", -70 + 80 * integrated))

Session:save_state ("reloaded", false, false, false, false, false)
close_session ()
print ("session reloaded")
