function found = matlablint(text)
% MATLABLINT  Octave-only constructs in M code that MATLAB must run too.
%
%   found = matlablint(text) lints the M code text (a character row, lines
%   separated by newlines) for constructs that MATLAB (R2017b on) cannot
%   parse or run although GNU Octave can, and for functions that MATLAB has
%   and Octave 7.3 lacks. found is a struct array with fields line (1-based)
%   and message, empty when the code is in the language both share.
%
%   Flagged everywhere, since MATLAB cannot parse the file at all: Octave's
%   block keywords (endif, endfunction, end_try_catch, unwind_protect, ...),
%   ! and != (write ~ and ~=), # comments and #{ blocks, "..." strings (a
%   string object in MATLAB, and ["a" "b"] two of them), ++, --, +=, -=, *=,
%   /=, ^= and **, and a script that defines functions (MATLAB wants them at
%   the end of a script, Octave before their first use: only a function file
%   with its local functions after it runs in both).
%
%   Flagged outside code that runs in Octave alone: Octave-only functions
%   (printf, puts, fputs, fdisp, rows, columns, fflush, ...; the table
%   octaveonly below) and Octave's internal __name__ functions. Flagged
%   outside code that runs in MATLAB alone: functions missing from Octave
%   7.3 (contains, strip, split, ...; the table matlabonly below).
%
%   Code that runs in one host alone is the branch of
%     if exist('OCTAVE_VERSION', 'builtin')      % Octave alone
%     if ~exist('OCTAVE_VERSION', 'builtin')     % MATLAB alone
%   up to its else, elseif or end (the later branches run in the other
%   host), the condition in parentheses or not. Anything else is marked by a
%   comment at the end of a line, "lint: octave" or "lint: matlab": on a line
%   that opens a block (if, elseif, else, function, for, ...) it marks the
%   first block or branch it opens (a function up to its end: the file's
%   functions end with end); on any other line, that line.
%
%   A name the file assigns to (x = ..., [x, y] = ..., for x = ..., a
%   parameter or output of a function) is a variable, not a call, and is
%   not flagged anywhere in the file.
%
%   Comments (% to the end of the line outside strings, %{ ... %} blocks,
%   the rest of a line after ...) are not read, nor are %! test blocks,
%   which are comments to MATLAB. A quote right after a name, a number, a
%   closing bracket, a transpose or a dot is a transpose (x', x.', a(1)',
%   [x' y']); any other quote starts a character array, in which '' is a
%   quote.

  found = struct('line', {}, 'message', {});
  lines = regexp(text, '\r?\n', 'split');
  parsed = struct('tokens', cell(size(lines)), 'comment', '');
  incomment = false;
  depth = 0;                             % brackets open across lines
  for k = 1:numel(lines)
    trimmed = strtrim(lines{k});
    if incomment
      incomment = ~any(strcmp(trimmed, {['%' '}'], ['#' '}']}));   % (Octave's parser misreads '%}')
    elseif any(strcmp(trimmed, {['%' '{'], ['#' '{']}))
      if trimmed(1) == '#'
        found = flag(found, k, '#{ block comment: write %{ ... %}');
      end
      incomment = true;
    else
      [parsed(k).tokens, parsed(k).comment, problems, depth] = tokenize(lines{k}, depth);
      for p = 1:numel(problems)
        found = flag(found, k, problems{p});
      end
    end
  end
  variables = assignednames(parsed);
  blocks = struct('kind', {}, 'branch', {}, 'later', {});
  sawcode = false;
  script = false;
  for k = 1:numel(lines)
    tokens = parsed(k).tokens;
    comment = parsed(k).comment;
    marker = regexp(comment, 'lint: *(octave|matlab)', 'tokens', 'once');
    if ~sawcode && ~isempty(tokens)
      sawcode = true;
      script = ~any(strcmp(tokens(1).text, {'function', 'classdef'}));
    end
    linehost = '';
    for t = 1:numel(tokens)
      tok = tokens(t);
      if ~strcmp(tok.type, 'word') || tok.field || any(strcmp(tok.text, variables))
        continue;
      end
      w = tok.text;
      if opensblock(w, blocks)
        blocks(end+1) = struct('kind', w, 'branch', '', 'later', ''); %#ok<AGROW>
        if ~isempty(marker) && ~strcmp(w, 'if')
          blocks(end).branch = marker{1};  % the whole block runs in one host
          marker = {};
        end
        if strcmp(w, 'function') && script
          found = flag(found, k, ['a script that defines functions runs in one host only: make it a ', ...
                                  'function file, its local functions after it']);
          script = false;                % said once
        end
      elseif tok.depth == 0 && closesblock(w) && ~isempty(blocks) && ~strcmp(tokens(1).text, 'function')
        blocks(end) = [];
      end
      if any(strcmp(w, {'if', 'elseif', 'else'})) && ~isempty(blocks)
        g = guard(tokens(t+1:end));
        if ~isempty(marker)
          g = marker{1};
        end
        if strcmp(w, 'if') || (strcmp(w, 'elseif') && isempty(blocks(end).later))
          blocks(end).branch = g;
          blocks(end).later = otherhost(g);
        elseif ~isempty(marker)
          blocks(end).branch = g;
        else
          blocks(end).branch = blocks(end).later;
        end
      elseif ~isempty(marker)
        linehost = marker{1};
      end
      if any(strcmp(w, octavekeywords()))
        found = flag(found, k, sprintf('%s is Octave''s own keyword: write %s', w, octavekeywordfix(w)));
      end
      host = hostof(blocks, linehost);
      if ~strcmp(host, 'octave') && (any(strcmp(w, octaveonly())) || ~isempty(regexp(w, '^__\w+__$', 'once')))
        found = flag(found, k, sprintf('%s is Octave''s alone: %s', w, octaveonlyfix(w)));
      end
      if ~strcmp(host, 'matlab') && any(strcmp(w, matlabonly()))
        found = flag(found, k, sprintf('%s is missing from Octave 7.3', w));
      end
    end
  end
  [~, order] = sort([found.line]);       % stable: a line's findings keep their order
  found = found(order);
end

% The names the code assigns to (x = ..., x(i) = ..., [a, b] = ...) and the
% parameters and outputs of its functions: variables, not calls, even where
% a function of one host has the same name.
function names = assignednames(parsed)
  names = {};
  for k = 1:numel(parsed)
    tokens = parsed(k).tokens;
    if isempty(tokens)
      continue;
    end
    texts = {tokens.text};
    words = strcmp({tokens.type}, 'word') & ~[tokens.field] & ~ismember({tokens.text}, blockwords());
    if strcmp(texts{1}, 'function')
      name = find(strcmp(texts, '('), 1) - 1;      % the function's own name is not a variable
      if isempty(name)
        name = numel(texts);
      end
      words(name) = false;
      names = [names, texts(words)]; %#ok<AGROW>
      continue;
    end
    start = 1;                           % where the current statement starts
    for t = 1:numel(tokens)
      if tokens(t).depth == 0 && any(strcmp(texts{t}, {',', ';'}))
        start = t + 1;
      elseif tokens(t).depth == 0 && strcmp(texts{t}, '=')
        names = [names, texts(find(words(start:t-1), 1) + start - 1)]; %#ok<AGROW>
        inside = start - 1 + find(words(start:t-1) & [tokens(start:t-1).depth] == 1);
        if strcmp(texts{start}, '[')
          names = [names, texts(inside)]; %#ok<AGROW>
        end
      end
    end
  end
end

function found = flag(found, line, message)
  found(end+1) = struct('line', line, 'message', message);
end

% The tokens of one line: words (names and keywords), strings, numbers and
% operators, each with the bracket depth it is at and whether it is a field
% name after a dot; the comment that ends the line; what cannot be written
% for MATLAB at all.
function [tokens, comment, problems, depth] = tokenize(line, depth)
  tokens = struct('type', {}, 'text', {}, 'depth', {}, 'field', {});
  comment = '';
  problems = {};
  n = numel(line);
  i = 1;
  value = false;                         % the last token ends a value
  spaced = false;                        % white space since the last token
  dot = false;                           % the last token is a field dot
  groups = false(1, 0);                  % for each open (, whether it groups
  grouped = false;                       % whether the last ) closed a group
  fields = false(1, 0);                  % for each open (, whether it names a field: s.(name)
  named = false;                         % whether the last ) closed a field name
  while i <= n
    c = line(i);
    rest = line(i:end);
    if c == ' ' || c == sprintf('\t')
      spaced = true;
      i = i + 1;
      continue;
    end
    field = false;
    if c == '%'
      comment = rest;
      break;
    elseif c == '#'
      problems{end+1} = '# comment: write %'; %#ok<AGROW>
      comment = rest;
      break;
    elseif strncmp(rest, '...', 3)
      comment = rest(4:end);
      break;
    elseif c == '''' && value && ~(spaced && depth > 0)
      type = 'op';                       % a transpose: the value goes on
      text = '''';
      i = i + 1;
    elseif c == '''' || c == '"'
      [text, i, closed] = quoted(line, i, c);
      type = 'string';
      if ~closed
        problems{end+1} = sprintf('a string that does not end: %s', text); %#ok<AGROW>
      end
      if c == '"'
        problems{end+1} = sprintf('%s is a string object in MATLAB: write ''...''', text); %#ok<AGROW>
      end
    elseif isletter(c) || c == '_'
      text = regexp(rest, '^[A-Za-z_]\w*', 'match', 'once');
      type = 'word';
      field = dot;
      i = i + numel(text);
    elseif any(c == '0123456789') || (c == '.' && i < n && any(line(i+1) == '0123456789'))
      text = regexp(rest, '^(\d*\.?\d*([eEdD][+-]?\d+)?[ij]?)', 'match', 'once');
      type = 'number';
      i = i + numel(text);
    else
      text = regexp(rest, '^(\.''|\.\*|\./|\.\\|\.\^|==|~=|<=|>=|&&|\|\||!=|\+\+|--|\+=|-=|\*=|/=|\^=|\*\*|.)', ...
                    'match', 'once');
      type = 'op';
      i = i + numel(text);
      problems = [problems, operatorproblems(text, tokens, line(i:end))]; %#ok<AGROW>
    end
    if strcmp(type, 'op') && any(strcmp(text, {')', ']', '}'}))
      depth = max(depth - 1, 0);
    end
    after = '';                          % what closes just before this token
    if (~spaced || depth == 0) && ~isempty(tokens)   % outside brackets a space joins
      after = tokens(end).text;
    end
    if any(strcmp(after, {')', ']'})) && any(strcmp(text, {'(', '{'})) && ~(strcmp(after, ')') && named)
      problems{end+1} = sprintf(['%s%s indexes the result of a call or an expression, which MATLAB ', ...
                                 'refuses: assign it first'], after, text); %#ok<AGROW>
    elseif strcmp(after, ')') && grouped && strcmp(text, '.') && ~isempty(regexp(line(i:end), '^[A-Za-z]', 'once'))
      problems{end+1} = '(...).name reads a field of an expression, which MATLAB refuses: assign it first'; %#ok<AGROW>
    end
    if strcmp(text, '(')
      groups(end+1) = ~value;            %#ok<AGROW> a ( after no value groups
      fields(end+1) = dot;               %#ok<AGROW> a ( after a field dot names the field
    elseif strcmp(text, ')') && ~isempty(groups)
      grouped = groups(end);
      named = fields(end);
      groups(end) = [];
      fields(end) = [];
    end
    tokens(end+1) = struct('type', type, 'text', text, 'depth', depth, 'field', field); %#ok<AGROW>
    if strcmp(type, 'op') && any(strcmp(text, {'(', '[', '{'}))
      depth = depth + 1;
    end
    dot = strcmp(text, '.') && value;
    value = ~strcmp(type, 'op') || any(strcmp(text, {')', ']', '}', '''', '.'''}));
    if strcmp(type, 'word') && ~field && any(strcmp(text, blockwords()))
      value = false;                     % case 'x' is a character array
    end
    spaced = false;
  end
end

% The character array or string that starts at line(i) with the quote q,
% with its quotes; i moves past it. A doubled quote is a quote.
function [text, i, closed] = quoted(line, i, q)
  start = i;
  i = i + 1;
  closed = false;
  while i <= numel(line)
    if line(i) == q && i < numel(line) && line(i+1) == q
      i = i + 2;
    elseif line(i) == q
      closed = true;
      i = i + 1;
      break;
    else
      i = i + 1;
    end
  end
  text = line(start:min(i, numel(line) + 1) - 1);
end

function problems = operatorproblems(op, tokens, after)
  problems = {};
  switch op
    case '!='
      problems = {'!= is Octave''s alone: write ~='};
    case '!'
      problems = {'! is Octave''s alone: write ~'};
    case {'+=', '-=', '*=', '/=', '^='}
      problems = {sprintf('%s is Octave''s alone: write x = x %s ...', op, op(1))};
    case '**'
      problems = {'** is Octave''s alone: write ^'};
    case {'++', '--'}
      % x++ ends a statement; ++x starts one. a--b is a - (-b) in both hosts.
      postfix = ~isempty(regexp(after, '^\s*([;,)\]]|$)', 'once'));
      prefix = isempty(tokens) || any(strcmp(tokens(end).text, {',', ';'}));
      if postfix || prefix
        problems = {sprintf('%s is Octave''s alone: write x = x %s 1', op, op(1))};
      end
  end
end

% The host a branch runs in alone ('octave' or 'matlab'), or '' for both,
% from the words after if or elseif.
function host = guard(tokens)
  host = '';
  cond = {};
  for t = 1:numel(tokens)
    if tokens(t).depth == 0 && any(strcmp(tokens(t).text, {',', ';'}))
      break;
    end
    cond{end+1} = tokens(t).text; %#ok<AGROW>
  end
  if any(strcmp(cond, '''OCTAVE_VERSION''')) || any(strcmp(cond, '"OCTAVE_VERSION"'))
    host = 'octave';
    cond = cond(~strcmp(cond, '('));
    if any(strcmp(cond(1), {'~', '!'}))
      host = 'matlab';
    end
  end
end

function other = otherhost(host)
  other = '';
  if strcmp(host, 'octave')
    other = 'matlab';
  elseif strcmp(host, 'matlab')
    other = 'octave';
  end
end

% The host that the innermost branch of one host runs in, or '' for both.
function host = hostof(blocks, linehost)
  host = linehost;
  for b = numel(blocks):-1:1
    if isempty(host)
      host = blocks(b).branch;
    end
  end
end

function yes = opensblock(w, blocks)
  yes = any(strcmp(w, {'if', 'for', 'parfor', 'while', 'switch', 'try', 'function', 'classdef', 'spmd', ...
                       'unwind_protect', 'do'}));
  if ~yes && any(strcmp(w, {'methods', 'properties', 'events', 'enumeration'})) && ~isempty(blocks)
    yes = strcmp(blocks(end).kind, 'classdef');   % elsewhere these are functions
  end
end

function yes = closesblock(w)
  yes = any(strcmp(w, [{'end', 'until'}, octavekeywords()])) && ~strcmp(w, 'unwind_protect') ...
        && ~strcmp(w, 'unwind_protect_cleanup');
end

function words = blockwords()
  words = [{'if', 'elseif', 'else', 'for', 'parfor', 'while', 'switch', 'case', 'otherwise', 'try', 'catch', ...
            'function', 'return', 'break', 'continue', 'end', 'classdef', 'global', 'persistent'}, octavekeywords()];
end

function words = octavekeywords()
  words = {'endif', 'endfor', 'endparfor', 'endwhile', 'endfunction', 'endswitch', 'end_try_catch', ...
           'unwind_protect', 'unwind_protect_cleanup', 'end_unwind_protect', 'endclassdef', 'endmethods', ...
           'endproperties', 'endevents', 'endenumeration', 'until', 'endspmd'};
end

function fix = octavekeywordfix(w)
  fixes = struct('unwind_protect', 'try ... catch, or an onCleanup object', ...
                 'unwind_protect_cleanup', 'try ... catch, or an onCleanup object', ...
                 'until', 'while ... end');
  fix = 'end';
  if isfield(fixes, w)
    fix = fixes.(w);
  end
end

% Functions of Octave that MATLAB does not have. exist() of each is nonzero
% in Octave (the self-test below checks it).
function names = octaveonly()
  names = {'printf', 'puts', 'fputs', 'fdisp', 'rows', 'columns', 'fflush', 'stdout', 'stderr', ...
           'print_usage', 'isargout', 'nthargout', 'ifelse', 'sumsq', 'postpad', 'prepad', 'ostrsplit', ...
           'substr', 'is_function_handle', 'isdigit', 'isalpha', 'tolower', 'toupper', 'isbool', ...
           'canonicalize_file_name', 'make_absolute_filename', 'is_absolute_filename', 'file_in_loadpath', ...
           'dir_in_loadpath', 'confirm_recursive_rmdir', 'get_help_text', 'page_screen_output', ...
           'program_name', 'OCTAVE_VERSION', 'OCTAVE_HOME', 'compare_versions', 'mkoctfile', 'pkg', ...
           'nproc', 'unsetenv', 'popen', 'pclose', 'fskipl', 'getpid', 'do_string_escapes', ...
           'undo_string_escapes', 'is_valid_file_id', 'glob', 'size_equal'};
end

function fix = octaveonlyfix(w)
  fixes = struct('printf', 'write fprintf', 'puts', 'write fprintf(''%s'', ...)', ...
                 'fputs', 'write fprintf(fid, ''%s'', ...)', 'fdisp', 'write disp, or fprintf', ...
                 'rows', 'write size(x, 1)', 'columns', 'write size(x, 2)', ...
                 'fflush', 'MATLAB writes at once; leave it out or guard it', ...
                 'isbool', 'write islogical', 'tolower', 'write lower', 'toupper', 'write upper', ...
                 'is_function_handle', 'write isa(f, ''function_handle'')', ...
                 'print_usage', 'write error with a usage message');
  fix = 'guard it with if exist(''OCTAVE_VERSION'', ''builtin'')';
  if isfield(fixes, w)
    fix = fixes.(w);
  end
end

% Functions of MATLAB (R2017b on) that Octave 7.3 does not have: exist() of
% each is 0 there (the self-test below checks it).
function names = matlabonly()
  names = {'contains', 'strip', 'split', 'join', 'splitlines', 'string', 'strings', 'strlength', ...
           'extractBefore', 'extractAfter', 'extractBetween', 'insertAfter', 'insertBefore', 'pad', ...
           'replace', 'count', 'reverse', 'compose', 'matches', 'append', 'isStringScalar', ...
           'convertStringsToChars', 'convertCharsToStrings', 'height', 'width', 'histcounts', ...
           'discretize', 'normalize', 'maxk', 'mink', 'topkrows', 'ismembertol', 'datetime', ...
           'duration', 'table', 'categorical', 'readtable', 'writetable', 'readmatrix', 'writematrix', ...
           'tiledlayout', 'exportgraphics', 'isMATLABReleaseOlderThan', 'userpath'};
end

%!function assertflags (code, what)
%!  found = matlablint (code);
%!  assert (! isempty (found), ["not flagged: " code]);
%!  assert (! isempty (strfind ([found.message], what)), [code ": " [found.message]]);
%!endfunction

%!function assertpasses (code)
%!  found = matlablint (code);
%!  assert (isempty (found), [code ": " strjoin({found.message}, "; ")]);
%!endfunction

%!test
%! % Snippets it must flag, each with a word of its message.
%! cases = {"if a, b = 1; endif", "endif"
%!          "for k = 1:2\n  x = k;\nendfor", "endfor"
%!          "function f ()\nendfunction", "endfunction"
%!          "try\n  a;\ncatch\nend_try_catch", "end_try_catch"
%!          "unwind_protect\n  a;\nunwind_protect_cleanup\n  b;\nend_unwind_protect", "unwind_protect"
%!          "while x\n  x = 0;\nendwhile", "endwhile"
%!          "switch x\n  case 1\nendswitch", "endswitch"
%!          "do\n  x++;\nuntil x > 3", "until"
%!          "if a != b, end", "!="
%!          "if !a, end", "!"
%!          "x = 1; # a comment", "# comment"
%!          "#{\nblock\n#}", "#{"
%!          "s = \"abc\";", "string object"
%!          "s = ['a' \"b\"];", "string object"
%!          "x += 1;", "+="
%!          "x -= 1;", "-="
%!          "x *= 2;", "*="
%!          "x++;", "++"
%!          "++x;", "++"
%!          "y = x ** 2;", "**"
%!          "printf('%d\\\\n', 3);", "printf"
%!          "puts('a');", "puts"
%!          "fputs(fid, 'a');", "fputs"
%!          "fdisp(stdout, x);", "fdisp"
%!          "n = rows(x);", "rows"
%!          "n = columns (x);", "columns"
%!          "fflush(stdout);", "fflush"
%!          "x = __octave_config_info__ ();", "__octave_config_info__"
%!          "if contains(s, 'a'), end", "contains"
%!          "s = strip(s);", "strip"
%!          "x = 1;\nfunction f()\nend", "a script that defines functions"
%!          "1;\nfunction f()\nend\nf();", "a script that defines functions"
%!          "s = 'open", "does not end"
%!          "if exist('OCTAVE_VERSION', 'builtin')\n  a = 1;\nelse\n  printf('x');\nend", "printf"
%!          "if ~exist('OCTAVE_VERSION', 'builtin')\n  printf('x');\nend", "printf"
%!          "if exist('OCTAVE_VERSION', 'builtin')\n  s = contains(a, b);\nend", "contains"
%!          "if exist('OCTAVE_VERSION', 'builtin')\n  a = 1;\nend\nprintf('x');", "printf"
%!          "if exist('OCTAVE_VERSION', 'builtin')\n  if a, b = 1; endif\nend", "endif"
%!          "if exist('OCTAVE_VERSION', 'builtin')\n  a = b(end);\nend\nprintf('x');", "printf"
%!          "x = 1; % lint: octave\nprintf('x');", "printf"
%!          "y = f(x)(2);", ")("
%!          "y = [1 2 3](2);", "]("
%!          "y = f(x){1};", "){"
%!          "y = f(x) (2);", ")("
%!          "y = (a * b).jac;", "field of an expression"
%!          "function f() % lint: octave\n  printf('x');\nend\nfunction g()\n  printf('y');\nend", "printf"
%!          "if (~exist('OCTAVE_VERSION', 'builtin'))\n  printf('x');\nend", "printf"
%!          "if exist('OCTAVE_VERSION', 'builtin')\n  p = properties(x);\nend\nprintf('y');", "printf"};
%! for k = 1:rows (cases)
%!   assertflags (do_string_escapes (cases{k, 1}), cases{k, 2});
%! endfor

%!test
%! % Snippets it must pass.
%! cases = {"y = x';"
%!          "y = x.';"
%!          "y = a(1)';"
%!          "z = [x' y'];"
%!          "z = [x' 'b'];"
%!          "z = [x 'b # c'];"
%!          "y = x'';"
%!          "y = x' * z';"
%!          "y = {a', b'};"
%!          "y = s.f';"
%!          "y = 2';"
%!          "s = 'it''s a \"test\" # or ! x';"
%!          "s = ''''; t = '\"''\"';"
%!          "c = {'a', 'b'};"
%!          "if a ~= b, c = ~a; end"
%!          "s = 'a % b'; t = x';"
%!          "s = 'a ! b != c # d \"e\"';"
%!          "fprintf('%d %s\\\\n', 3, 'x');"
%!          "% printf(\"x\") != y"
%!          "x = 1; % endif printf rows"
%!          "x = [1, 2, ... printf \"x\"\n     3];"
%!          "%{\nprintf(\"x\");\n%}\nx = 1;"
%!          "%!test\n%! printf (\"x\");\n%! assert (rows (x) != 3);"
%!          "s = 'rows(x) contains';"
%!          "n = s.rows + s.printf;"
%!          "y = a--b;"
%!          "y = x(end)';"
%!          "y = x(end - 1, :);"
%!          "s.(name){end+1} = x; y = s.(name)(2);"
%!          "function f(x)\n  y = x';\nend\nfunction g()\nend"
%!          "classdef c\n  properties\n    value\n  end\n  methods\n    function X = c(v)\n      X.value = v;\n    end\n  end\nend"
%!          "if exist('OCTAVE_VERSION', 'builtin')\n  a = b(end);\n  printf('x');\n  n = rows(x);\nend"
%!          "if exist('OCTAVE_VERSION', 'builtin')\n  a = 1;\nelse\n  s = contains(a, b);\nend"
%!          "if ~exist('OCTAVE_VERSION', 'builtin')\n  s = contains(a, b);\nelse\n  printf('x');\nend"
%!          "if exist('OCTAVE_VERSION', 'builtin')\n  for k = 1:2\n    if k, printf('x'); end\n  end\n  fputs(stdout, 'y');\nend"
%!          "if isoctave % lint: octave\n  printf('x');\nelse\n  s = strip(s);\nend"
%!          "fflush(stdout); % lint: octave"
%!          "function k = end(X, p, n) % lint: octave\n  k = rows(X);\nend"
%!          "switch x\n  case 'a # b'\n    y = 1;\n  otherwise\n    y = 2;\nend"
%!          "function f() % lint: octave\n  if a\n    printf('x');\n  end\n  fflush(stdout);\nend"
%!          "if (exist('OCTAVE_VERSION', 'builtin'))\n  printf('x');\nend"
%!          "count = 0; count(2) = count(1) + 1;"
%!          "[cols, rows] = find(C); n = numel(rows);"
%!          "for pad = 1:3\n  x = pad;\nend"
%!          "function [count, pad] = f(rows, split)\n  count = rows + split; pad = 1;\nend"
%!          "y = s(1).subs{2}; z = c{1}(2); t = x.f(3).g;"
%!          "y = [f(x) (2)];"
%!          "y = (a + b) .* c;"
%!          "y = (a + b).';"
%!          "x = 1;\n\n"};
%! for k = 1:rows (cases)
%!   assertpasses (do_string_escapes (cases{k}));
%! endfor

%!test
%! % Its tables are true of the Octave that runs it: each Octave-only name
%! % exists here, and each name missing from Octave 7.3 is missing here.
%! text = fileread (which ("matlablint"));
%! octave = regexp (text, "function names = octaveonly\\(\\)(.*?)\nend", "tokens", "once"){1};
%! matlab = regexp (text, "function names = matlabonly\\(\\)(.*?)\nend", "tokens", "once"){1};
%! octave = regexp (octave, "'(\\w+)'", "tokens");
%! matlab = regexp (matlab, "'(\\w+)'", "tokens");
%! for name = [octave{:}]
%!   if (name{1}(end) != "_")
%!     assert (exist (name{1}) != 0, [name{1} " is not in this Octave"]);
%!   endif
%! endfor
%! if (compare_versions (OCTAVE_VERSION, "7.3.0", "=="))
%!   for name = [matlab{:}]
%!     assert (exist (name{1}), 0, [name{1} " is in Octave 7.3"]);
%!   endfor
%! endif
