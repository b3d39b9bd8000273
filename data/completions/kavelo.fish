# fish completion for kavelo
set -l commands capture settings ocr scan suggest run ask usage device-id
complete -c kavelo -f
complete -c kavelo -n "not __fish_seen_subcommand_from $commands" -a capture -d 'Start a capture in the running Kavelo'
complete -c kavelo -n "not __fish_seen_subcommand_from $commands" -a settings -d 'Open the settings of the running Kavelo'
complete -c kavelo -n "not __fish_seen_subcommand_from $commands" -a ocr -d 'Print the text of an image'
complete -c kavelo -n "not __fish_seen_subcommand_from $commands" -a scan -d 'Print the payloads of the codes in an image'
complete -c kavelo -n "not __fish_seen_subcommand_from $commands" -a suggest -d 'Print the smart actions that fit an image'
complete -c kavelo -n "not __fish_seen_subcommand_from $commands" -a run -d 'Run one smart action on an image'
complete -c kavelo -n "not __fish_seen_subcommand_from $commands" -a ask -d 'Answer a question about an image'
complete -c kavelo -n "not __fish_seen_subcommand_from $commands" -a usage -d "Print this month's use of smart actions"
complete -c kavelo -n "not __fish_seen_subcommand_from $commands" -a device-id -d "Print this device's ID"
complete -c kavelo -n "not __fish_seen_subcommand_from $commands" -l help -d 'Show the help'
complete -c kavelo -n "not __fish_seen_subcommand_from $commands" -l version -d 'Show the version'
complete -c kavelo -n "not __fish_seen_subcommand_from $commands" -l reset -d "Remove Kavelo's settings, autostart entry and keyring items"
complete -c kavelo -n "__fish_seen_subcommand_from $commands" -s h -l help -d 'Show the help'
complete -c kavelo -n "__fish_seen_subcommand_from capture" -l output -r -F -d 'Write the selection to a PNG file'
complete -c kavelo -n "__fish_seen_subcommand_from ocr" -l json -d 'One JSON object per line'
complete -c kavelo -n "__fish_seen_subcommand_from ocr" -l scale -x -a '1 2' -d 'Device pixel ratio'
complete -c kavelo -n "__fish_seen_subcommand_from ocr scan suggest ask" -F
complete -c kavelo -n "__fish_seen_subcommand_from run; and test (count (commandline -opc)) -eq 2" -a 'extract-code extract-table summarize-text translate-text explain-error decode-qr-code blur-sensitive-info save-contact create-calendar-event create-linear-issue'
complete -c kavelo -n "__fish_seen_subcommand_from run; and test (count (commandline -opc)) -ge 3" -F
complete -c kavelo -n "__fish_seen_subcommand_from run" -s o -l output -r -F -d 'Write the result to a file'
complete -c kavelo -n "__fish_seen_subcommand_from usage" -l json -d 'Print JSON'
