-- Run by scripts/check-hosts with ardour7-lua, after a line that sets SESSION_DIR. On
-- Ardour's Dummy backend, whose inputs play white noise: a track of each width Orvane
-- Surround is for (1, 2, 5, 6, 7, 8 and 12 channels), each with strict I/O and with
-- flexible I/O, two seconds of noise recorded on all and saved (see saveEachAlone);
-- then "Orvane Surround" (VST3) inserted first on every track, and on the 6-, 8- and
-- 12-channel tracks with strict I/O the LV2 of that layout ("Orvane 5.1", "7.1",
-- "7.1.4") after it, and the session saved as "check" (and see saveEachAlone). With
-- flexible I/O the VST3's outputs are as wide as its bus, and a plug-in after it
-- would get them all. Prints, for every plug-in, how many instances
-- Ardour runs and the channels it gives them.
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_device_name ("Uniform White Noise")
assert (create_session (SESSION_DIR, "check", 48000), "cannot create the session")

local tracks = {}
for _, width in ipairs ({ 1, 2, 5, 6, 7, 8, 12 }) do
    for _, strict in ipairs ({ true, false }) do
        local name = string.format ("%dch-%s", width, strict and "strict" or "flexible")
        local t = Session:new_audio_track (width, width, nil, 1, name, ARDOUR.PresentationInfo.max_order,
                                           ARDOUR.TrackMode.Normal, true):front ()
        t:set_strict_io (strict)
        tracks[#tracks + 1] = { track = t, name = name, width = width, strict = strict }
    end
end
local armed = {}
for _, t in ipairs (tracks) do armed[#armed + 1] = t.track end
recordOnAll (armed)
-- One snapshot per strict track with that track alone active, so that an export is
-- its audio alone (with several tracks the master's sum comes in another order when
-- the plug-ins change the graph's timing, and differs in the last bit). With flexible
-- I/O the plug-in's wider outputs widen the track's and Ardour pans it anew: those
-- tracks are played, not exported.
local function saveEachAlone (prefix)
    for _, alone in ipairs (tracks) do
        if alone.strict then
            for _, t in ipairs (tracks) do t.track:set_active (t == alone, nil) end
            Session:save_state (prefix .. alone.width, false, false, false, false, false)
        end
    end
    for _, t in ipairs (tracks) do t.track:set_active (true, nil) end
end
saveEachAlone ("bare-")

local beds = { [6] = "5.1", [8] = "7.1", [12] = "7.1.4" }
local function report (name, kind, plugin)
    local insert = plugin:to_insert ()
    print (string.format ("plug-in on %s: %s, %d instance(s), %d in, %d out", name, kind, insert:get_count (),
                          insert:input_streams ():n_audio (), insert:output_streams ():n_audio ()))
end
for _, t in ipairs (tracks) do
    local vst3 = ARDOUR.LuaAPI.new_plugin (Session, "Orvane Surround", ARDOUR.PluginType.VST3, "")
    assert (not vst3:isnil (), "Ardour does not find Orvane Surround")
    assert (t.track:add_processor_by_index (vst3, 0, nil, true) == 0, "cannot insert Orvane Surround on " .. t.name)
    report (t.name, "VST3", vst3)
    if t.strict and beds[t.width] ~= nil then
        local lv2 = ARDOUR.LuaAPI.new_plugin (Session, "https://brimwell.audio/orvane/surround-" .. beds[t.width],
                                              ARDOUR.PluginType.LV2, "")
        assert (not lv2:isnil (), "Ardour does not find the " .. beds[t.width] .. " LV2")
        assert (t.track:add_processor_by_index (lv2, 1, nil, true) == 0, "cannot insert the LV2 on " .. t.name)
        report (t.name, "LV2 " .. beds[t.width], lv2)
    end
end
Session:save_state ("", false, false, false, false, false)
saveEachAlone ("check-")
close_session ()
print ("session made")
