# bash completion for KELVOR and kelvor: options, file names after the options that name a
# file, and file names for InputFilePath and OutputFilePath (the input and the report path
# of the named form).

# Every option, one a line: its name with "=" when it takes a value, then FILE when that value
# is a file name, or the words it takes. Adding an option to the tool is adding its line here.
_kelvor_options='
--width=
--type= dna protein
--sequences=
--copies=
--gap=
--epsilon1=
--epsilon2=
--iterations= auto
--mode=
--seed=
--fasta
--uppercase
--mask-lowercase
--quiet
--bed= FILE
--gff3= FILE
--meme= FILE
--json= FILE
--logo= FILE
--trace= FILE
--trace-plot= FILE
--html= FILE
--map= FILE
--chains=
--threads=
--rungs=
--heat=
--search= plain thorough
--motif-prior= uniform substitution mixed
--strands= one both
--null=
--shuffle-order=
--help
--version
'

_kelvor_files() {  # $1: the start typed; $2: put before each name in COMPREPLY
  local name
  compopt -o filenames 2>/dev/null
  while IFS= read -r name; do COMPREPLY+=("$2$name"); done < <(compgen -f -- "$1")
}

_kelvor() {
  local before=${COMP_LINE:0:COMP_POINT}
  local cur=${before##*[[:space:]]}  # the word being typed, "=" and all
  local option kind words word positional=0
  COMPREPLY=()
  case $cur in
    --*=*)
      while read -r option kind; do
        [ -n "$kind" ] && [ "$option" = "${cur%%=*}=" ] || continue
        # Where "=" breaks words, bash replaces only the part after it.
        local prefix=$option
        [[ $COMP_WORDBREAKS == *=* ]] && prefix=""
        if [ "$kind" = FILE ]; then _kelvor_files "${cur#*=}" "$prefix"
        else while read -r word; do COMPREPLY+=("$prefix$word"); done < <(compgen -W "$kind" -- "${cur#*=}"); fi
      done <<<"$_kelvor_options"
      ;;
    -*)
      while read -r option kind; do
        [[ -n $option && $option == "$cur"* ]] && COMPREPLY+=("$option")
      done <<<"$_kelvor_options"
      [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
      ;;
    *)
      # File names for the first two arguments; the numbers after them are the user's.
      read -r -a words <<<"${before%"$cur"}"
      for word in "${words[@]:1}"; do [[ $word == -* ]] || positional=$((positional + 1)); done
      [ "$positional" -lt 2 ] && _kelvor_files "$cur" ""
      ;;
  esac
  return 0
}

complete -F _kelvor KELVOR kelvor
