-- Run by scripts/check-hosts with ardour7-lua (Ardour's headless Lua session tool),
-- after a line that sets SESSION_DIR. On Ardour's Dummy backend, whose inputs play
-- white noise: a session with a stereo track, two seconds of that noise recorded on
-- it and saved as the snapshot "bare"; then Orvane inserted first on the track, as
-- VST3 and as LV2, and the session saved as "check".
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_device_name ("Uniform White Noise")
assert (create_session (SESSION_DIR, "check", 48000), "cannot create the session")

local track = Session:new_audio_track (2, 2, nil, 1, "Programme", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true):front ()
track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record (false)
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (2000000)
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (500000)
track:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
-- Disarming takes effect in the engine's next cycles; saved before that, the snapshot
-- keeps the track monitoring its input, and its export then fades in from silence.
ARDOUR.LuaAPI.usleep (500000)
assert (track:playlist ():region_list ():size () == 1, "nothing was recorded")
Session:save_state ("bare", false, false, false, false, false)

local vst3 = ARDOUR.LuaAPI.new_plugin (Session, "Orvane", ARDOUR.PluginType.VST3, "")
local lv2 = ARDOUR.LuaAPI.new_plugin (Session, "https://brimwell.audio/orvane", ARDOUR.PluginType.LV2, "")
assert (not vst3:isnil (), "Ardour does not find the VST3")
assert (not lv2:isnil (), "Ardour does not find the LV2")
assert (track:add_processor_by_index (vst3, 0, nil, true) == 0, "cannot insert the VST3")
assert (track:add_processor_by_index (lv2, 1, nil, true) == 0, "cannot insert the LV2")
Session:save_state ("", false, false, false, false, false)
close_session ()
print ("session made")
