-- Run by scripts/check-hosts with ardour7-lua after ardour-make-session.lua, after a
-- line that sets SESSION_DIR: reopens the session "check", finds both Orvane
-- plug-ins and saves it again as the snapshot "reloaded", so that the plug-ins'
-- stored states can be compared with what was saved first.
AudioEngine:set_backend ("None (Dummy)", "", "")
assert (load_session (SESSION_DIR, "check"), "cannot load the session")

local found = 0
for route in Session:get_routes ():iter () do
    local i = 0
    while true do
        local plugin = route:nth_plugin (i)
        if plugin:isnil () then break end
        if plugin:display_name () == "Orvane" then found = found + 1 end
        i = i + 1
    end
end
assert (found == 2, "the reopened session holds " .. found .. " Orvane plug-ins, not 2")

Session:save_state ("reloaded", false, false, false, false, false)
close_session ()
print ("session reloaded")
