// The agent page: commands to the host through jsAgentHost, events from it
// through window.onAgentEvent. Every text from an event is set as text, never
// as markup.
(function () {
  'use strict';
  var state = { agents: [], active: '', statuses: {}, tokens: {}, chats: {}, config: {}, strategies: [] };
  function $(id) { return document.getElementById(id); }
  function send(cmd) { if (typeof jsAgentHost === 'function') jsAgentHost(JSON.stringify(cmd)); }
  function el(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }
  var STATE_TEXT = { idle: '未启动', starting: '启动中...', ready: '就绪', busy: '思考中...', error: '出错', shutdown: '已关闭' };

  // The host's words for the page's texts in the user's language (source
  // text to the text shown); a text without one shows as written.
  var WORDS = {};
  function tr(text) { return Object.prototype.hasOwnProperty.call(WORDS, text) ? WORDS[text] : text; }
  // A pattern's "{}" takes the value.
  function trWith(pattern, value) { return tr(pattern).replace('{}', value); }
  // The layout's own texts: each node keeps its source, so a later language starts from it.
  var sources = [];
  function translateLayout() {
    if (!sources.length) {
      var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT, null);
      for (var n = walker.nextNode(); n; n = walker.nextNode()) {
        if (n.nodeValue.trim() && !n.parentNode.closest('#chat, #env-log, #env-status, #agent-list, #new-strategy, #cfg-presets, script'))
          sources.push({ node: n, text: n.nodeValue });
      }
      document.querySelectorAll('[title], [placeholder]').forEach(function (e) {
        ['title', 'placeholder'].forEach(function (a) { if (e.hasAttribute(a)) sources.push({ node: e, attr: a, text: e.getAttribute(a) }); });
      });
    }
    sources.forEach(function (s) {
      var t = s.text.trim(), shown = s.text.replace(t, tr(t));
      if (s.attr) s.node.setAttribute(s.attr, shown); else s.node.nodeValue = shown;
    });
  }

  // A small Markdown subset built as DOM nodes (no markup strings).
  function inline(parent, text) {
    var re = /(\*\*[^*]+\*\*|`[^`]+`|\*[^*]+\*)/g, last = 0, m;
    while ((m = re.exec(text)) !== null) {
      if (m.index > last) parent.appendChild(document.createTextNode(text.slice(last, m.index)));
      var t = m[0];
      if (t.charAt(0) === '`') parent.appendChild(el('code', '', t.slice(1, -1)));
      else if (t.charAt(1) === '*') parent.appendChild(el('strong', '', t.slice(2, -2)));
      else parent.appendChild(el('em', '', t.slice(1, -1)));
      last = m.index + t.length;
    }
    if (last < text.length) parent.appendChild(document.createTextNode(text.slice(last)));
  }
  function markdown(text) {
    var root = el('div', 'md'), lines = text.split('\n'), code = null;
    lines.forEach(function (line) {
      var t = line.trim();
      if (code !== null) {
        if (t === '```' || t === '~~~') { root.appendChild(el('pre', '', code.join('\n'))); code = null; }
        else code.push(line);
        return;
      }
      if (/^(```|~~~)/.test(t)) { code = []; return; }
      var h = /^(#{1,3}) (.*)$/.exec(t);
      if (h) { var hx = el('h' + h[1].length); inline(hx, h[2]); root.appendChild(hx); return; }
      if (/^([-*_] *){3,}$/.test(t)) { root.appendChild(el('hr')); return; }
      if (t.charAt(0) === '>') { var q = el('blockquote'); inline(q, t.replace(/^> ?/, '')); root.appendChild(q); return; }
      var p = el('p');
      if (/^[-*] /.test(t)) { p.appendChild(document.createTextNode('• ')); inline(p, t.slice(2)); }
      else inline(p, t);
      root.appendChild(p);
    });
    if (code !== null) root.appendChild(el('pre', '', code.join('\n')));
    return root;
  }

  function renderAgents() {
    var list = $('agent-list');
    list.textContent = '';
    state.agents.forEach(function (a) {
      var o = el('option', '', a.name || a.id);
      o.value = a.id;
      if (a.id === state.active) o.selected = true;
      list.appendChild(o);
    });
  }
  // What a fresh profile lacks before a message can go anywhere; the names
  // are the toolbar buttons' own.
  function setupSteps() {
    var steps = [];
    if (!state.active) steps.push(tr('尚未创建 Agent：点击 “＋”（新建 Agent）新建'));
    if (!(state.config && state.config.api_key)) steps.push(tr('尚未设置 API Key：点击 “⚙”（设置）填写 API Key 后点“保存”'));
    return steps;
  }
  function showSetupHint() {
    var hint = $('setup-hint');
    if (!hint) {
      hint = el('div', 'msg system error');
      hint.id = 'setup-hint';
    }
    hint.textContent = setupSteps().join('\n');
    hint.style.whiteSpace = 'pre-wrap';
    $('chat').appendChild(hint);
    $('chat').scrollTop = $('chat').scrollHeight;
  }
  function renderStatus() {
    var s = state.statuses[state.active] || 'idle';
    $('state').textContent = state.active ? tr(STATE_TEXT[s] || s) : tr('尚未创建 Agent');
    var tk = state.tokens[state.active];
    $('tokens').textContent = tk && (tk.input_tokens > 0 || tk.output_tokens > 0) ? 'in:' + tk.input_tokens + ' out:' + tk.output_tokens : '';
  }
  function renderChat() {
    var chat = $('chat');
    chat.textContent = '';
    (state.chats[state.active] || []).forEach(function (m) {
      var role = m.role || 'system';
      var box = el('div', 'msg ' + role + (m.is_error ? ' error' : ''));
      var label = { user: '你', assistant: 'AI', thinking: '思考', tool: m.tool_name || '工具' }[role];
      if (label) box.appendChild(el('div', 'label', tr(label)));
      if (role === 'assistant') box.appendChild(markdown(String(m.text || '')));
      else box.appendChild(document.createTextNode(String(m.text || '')));
      chat.appendChild(box);
    });
    chat.scrollTop = chat.scrollHeight;
  }
  function appendLocal(id, role, text, isError) {
    (state.chats[id] = state.chats[id] || []).push({ role: role, text: text, is_error: !!isError });
    if (id === state.active) renderChat();
  }
  function renderConfig() {
    var c = state.config || {};
    $('cfg-key').value = c.api_key || '';
    $('cfg-url').value = c.base_url || '';
    $('cfg-model').value = c.model || '';
    $('cfg-python').value = c.python_exe || '';
    var dl = $('cfg-presets');
    dl.textContent = '';
    (c.model_presets || []).forEach(function (p) { var o = el('option', '', p.label); o.value = p.id; dl.appendChild(o); });
  }
  function renderStrategies() {
    var sel = $('new-strategy');
    sel.textContent = '';
    state.strategies.forEach(function (s) {
      var o = el('option', '', s.name + ' (' + s.id + ' · ' + s.market + ')');
      o.value = String(s.id);
      sel.appendChild(o);
    });
    renderGrantOption();
  }
  // The option says what ticking it grants on the chosen strategy.
  function chosenGrantText() {
    var id = $('new-strategy').value;
    var s = state.strategies.filter(function (x) { return String(x.id) === id; })[0];
    return s && s.grant_text ? s.grant_text : '';
  }
  function renderGrantOption() {
    var text = chosenGrantText();
    $('new-auto-text').textContent = text ? trWith('授权自动交易：{}', text) : tr('授权自动交易');
  }
  function activeAgent() { return state.agents.filter(function (a) { return a.id === state.active; })[0]; }
  // The header says while a grant is in force, with its withdrawal one click away.
  function renderGrantBar() {
    var a = activeAgent(), bar = $('grant-bar');
    if (!a || a.preset !== 'trader') { bar.hidden = true; return; }
    bar.hidden = false;
    var on = !!a.auto_trade && !a.disabled_reason;
    bar.className = on ? 'on' : '';
    $('grant-bar-text').textContent = on ? trWith('自动交易已授权：{}', a.grant_text || '') : tr('未授权自动交易：只能查看数据并填写下单窗口');
    $('grant-revoke').hidden = !on;
    $('grant-give').hidden = on || !!a.disabled_reason;
  }
  // One confirmation with the grant's sentence; `then` runs on 确认授权.
  var pendingGrant = null;
  function askGrant(text, then) {
    ['create', 'rename', 'settings'].forEach(function (other) { $(other).hidden = true; });
    $('grant-confirm-text').textContent = text;
    pendingGrant = then;
    $('grant-confirm').hidden = false;
  }

  window.onAgentEvent = function (e) {
    if (!e || typeof e !== 'object') return;
    switch (e.type) {
      case 'snapshot':
        state.agents = e.agents || []; state.active = e.active_id || ''; state.statuses = e.statuses || {};
        if (typeof e.skin === 'number') window.setSkinStyle(e.skin);
        renderAgents(); renderStatus(); renderChat(); renderGrantBar(); send({ op: 'get_config' });
        break;
      case 'agents': state.agents = e.agents || []; state.active = e.active_id || ''; renderAgents(); renderStatus(); renderChat(); renderGrantBar(); break;
      case 'status': state.statuses[e.agent_id] = e.state; renderStatus(); break;
      case 'tokens': state.tokens[e.agent_id] = e; renderStatus(); break;
      case 'chat_sync': state.chats[e.agent_id] = e.messages || []; if (e.agent_id === state.active) renderChat(); break;
      case 'user': appendLocal(e.agent_id, 'user', e.text); break;
      case 'system': appendLocal(e.agent_id, 'system', e.text); break;
      case 'error': appendLocal(e.agent_id || state.active, 'system', e.message, true); break;
      case 'config': state.config = e.config || {}; renderConfig(); if ($('setup-hint')) showSetupHint(); break;
      case 'trader_strategies': state.strategies = e.strategies || []; renderStrategies(); break;
      case 'python_env_log': $('env-log').appendChild(document.createTextNode(String(e.line) + '\n')); break;
      case 'python_env_install': $('env-status').textContent = e.state === 'started' ? tr('正在安装依赖…') : (e.state === 'done' ? tr('依赖安装完成') : trWith('依赖安装失败（exit {}）', e.exit_code)); break;
      case 'python_env':
        var st = e.status || {};
        $('env-status').textContent = (st.ready ? '✓ ' : '✗ ') + (st.message || '') + (st.missing && st.missing.length ? trWith('（缺少：{}）', st.missing.join(', ')) : '');
        break;
      default: break;
    }
  };
  window.setSkinStyle = function (n) { document.body.className = 'skin-' + (n === 1 || n === 2 ? n : 0); };
  // The host hands the page its words in the user's language.
  window.setPageTexts = function (words) {
    WORDS = words && typeof words === 'object' ? words : {};
    var hinted = !!$('setup-hint');
    translateLayout();
    renderStatus(); renderChat(); renderGrantOption(); renderGrantBar();
    if (hinted) showSetupHint();
  };

  function sendInput() {
    var text = $('input').value;
    if (!text.trim()) return;
    // Nothing to send to yet: say what to do and keep the text for later.
    if (!state.active) { showSetupHint(); return; }
    send({ op: 'send', agent_id: state.active, text: text });
    $('input').value = '';
  }
  $('btn-send').addEventListener('click', sendInput);
  $('input').addEventListener('keydown', function (ev) { if (ev.key === 'Enter' && !ev.shiftKey) { ev.preventDefault(); sendInput(); } });
  $('btn-stop').addEventListener('click', function () { send({ op: 'interrupt', agent_id: state.active }); });
  $('agent-list').addEventListener('change', function () { send({ op: 'select', agent_id: $('agent-list').value }); });
  // One form at a time: opening one closes the others.
  function toggleForm(id) {
    var open = $(id).hidden;
    ['create', 'rename', 'settings', 'grant-confirm'].forEach(function (other) { $(other).hidden = true; });
    $(id).hidden = !open;
    return open;
  }
  $('btn-new').addEventListener('click', function () { toggleForm('create'); });
  $('new-preset').addEventListener('change', function () {
    var trader = $('new-preset').value === 'trader';
    $('trader-fields').hidden = !trader;
    if (trader) send({ op: 'list_trader_strategies', panel: $('new-panel').value });
  });
  $('new-panel').addEventListener('change', function () { send({ op: 'list_trader_strategies', panel: $('new-panel').value }); });
  $('new-strategy').addEventListener('change', renderGrantOption);
  $('create-cancel').addEventListener('click', function () { $('create').hidden = true; });
  $('create-ok').addEventListener('click', function () {
    var cmd = { op: 'create', name: $('new-name').value, preset: $('new-preset').value };
    if (cmd.preset === 'trader') {
      cmd.panel = $('new-panel').value; cmd.strategy_id = parseInt($('new-strategy').value || '0', 10);
      cmd.trading_style = $('new-style').value; cmd.auto_trade = $('new-auto').checked;
    }
    $('create').hidden = true;
    if (cmd.auto_trade) {
      askGrant(chosenGrantText() || tr('授权自动交易'), function () { cmd.grant_confirmed = true; send(cmd); });
      return;
    }
    send(cmd);
  });
  $('grant-ok').addEventListener('click', function () {
    var then = pendingGrant;
    pendingGrant = null;
    $('grant-confirm').hidden = true;
    if (then) then();
  });
  $('grant-cancel').addEventListener('click', function () { pendingGrant = null; $('grant-confirm').hidden = true; });
  $('grant-revoke').addEventListener('click', function () {
    if (state.active) send({ op: 'set_trader_auth', agent_id: state.active, auto_trade: false });
  });
  $('grant-give').addEventListener('click', function () {
    var a = activeAgent();
    if (!a) return;
    var id = a.id;
    askGrant(a.grant_text || tr('授权自动交易'), function () { send({ op: 'set_trader_auth', agent_id: id, auto_trade: true, confirmed: true }); });
  });
  $('btn-rename').addEventListener('click', function () {
    if (!state.active) return;
    var current = state.agents.filter(function (a) { return a.id === state.active; })[0];
    $('rename-name').value = current ? current.name : '';
    if ($('rename').hidden) toggleForm('rename');
  });
  $('rename-ok').addEventListener('click', function () {
    send({ op: 'rename', agent_id: state.active, name: $('rename-name').value });
    $('rename').hidden = true;
  });
  $('rename-cancel').addEventListener('click', function () { $('rename').hidden = true; });
  $('btn-close').addEventListener('click', function () { if (state.active) send({ op: 'close', agent_id: state.active }); });
  $('btn-settings').addEventListener('click', function () { if (toggleForm('settings')) send({ op: 'get_config' }); });
  $('btn-dock').addEventListener('click', function () { send({ op: 'set_dock', mode: 'docked' }); });
  $('btn-expand').addEventListener('click', function () { send({ op: 'set_dock', mode: 'expanded' }); });
  $('btn-hide').addEventListener('click', function () { send({ op: 'set_dock', mode: 'hidden' }); });
  function pythonArg(cmd) { var p = $('cfg-python').value.trim(); if (p) cmd.python_exe = p; return cmd; }
  $('cfg-browse').addEventListener('click', function () { send({ op: 'browse_python' }); });
  $('cfg-check').addEventListener('click', function () { send(pythonArg({ op: 'check_python_env' })); });
  $('cfg-install').addEventListener('click', function () { $('env-log').textContent = ''; send(pythonArg({ op: 'install_agent_deps' })); });
  $('cfg-save').addEventListener('click', function () {
    send(pythonArg({ op: 'save_config', api_key: $('cfg-key').value, base_url: $('cfg-url').value, model: $('cfg-model').value }));
  });
  renderStatus();
  send({ op: 'ready' });
})();
